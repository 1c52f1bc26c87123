#include "base/secret_memory.hpp"

#include <cstring>

namespace base {

void Wipe(void* data, std::size_t size) noexcept {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The empty statement takes the pointer and may read any memory, so the compiler has to
  // keep the zeros even when it can see that nothing else reads them.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace base
