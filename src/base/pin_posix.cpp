/*
 * Locks ranges into RAM through mlock, skipping empty ones and ignoring any failure.
 */
#include <sys/mman.h>

#include "base/wipe.hpp"

namespace base {

void PinMemory(void* data, std::size_t size) noexcept {
  if (size != 0) (void)mlock(data, size);
}

void UnpinMemory(void* data, std::size_t size) noexcept {
  if (size != 0) (void)munlock(data, size);
}

}  // namespace base
