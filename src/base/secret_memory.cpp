#include "base/secret_memory.hpp"

#include <cstdint>
#include <cstring>
#include <new>

namespace base {

void Wipe(void* data, std::size_t size) noexcept {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The empty statement takes the pointer and may read any memory, so the compiler has to
  // keep the zeros even when it can see that nothing else reads them.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

void* AllocateSecretPages(std::size_t bytes, std::size_t* capacity) noexcept {
  const std::size_t page = PageBytes();
  if (bytes > SIZE_MAX - page) return nullptr;
  const std::size_t rounded = (bytes == 0 ? page : (bytes + page - 1) / page * page);
  void* pages = nullptr;
  try {
    // The throwing form, so that a replaced aligned operator new sees every allocation.
    pages = ::operator new(rounded, std::align_val_t{page});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  PinMemory(pages, rounded);
  *capacity = rounded;
  return pages;
}

void ReleaseSecretPages(void* pages, std::size_t capacity) noexcept {
  if (pages == nullptr) return;
  Wipe(pages, capacity);
  UnpinMemory(pages, capacity);
  ::operator delete(pages, std::align_val_t{PageBytes()});
}

}  // namespace base
