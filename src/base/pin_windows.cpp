/*
 * Locks ranges into physical memory through VirtualLock, skipping empty ones and ignoring any
 * failure.
 */
#include <windows.h>

#include "base/wipe.hpp"

namespace base {

void PinMemory(void* data, std::size_t size) noexcept {
  if (size != 0) (void)VirtualLock(data, size);
}

void UnpinMemory(void* data, std::size_t size) noexcept {
  if (size != 0) (void)VirtualUnlock(data, size);
}

}  // namespace base
