// Working memory from VirtualAlloc, pinned where the working set allows and wiped before it
// is released. Large pages would need a privilege ordinary accounts lack, so plain pages
// are used.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/wipe.hpp"
#include "crypto/argon2/memory.hpp"

namespace crypto::argon2 {

std::uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

base::Result<WorkingMemory> WorkingMemory::Allocate(std::size_t bytes) {
  if (bytes == 0) return WorkingMemory();
  void* mapping = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping == nullptr) {
    return base::Fail("argon2id: cannot allocate " + std::to_string(bytes / 1024) +
                      " KiB of working memory");
  }
  base::PinMemory(mapping, bytes);
  return WorkingMemory(mapping, bytes, mapping, bytes);
}

void WorkingMemory::release() noexcept {
  if (mapping_ != nullptr) {
    base::Wipe(data_, size_);
    VirtualFree(mapping_, 0, MEM_RELEASE);  // also unpins
  }
  mapping_ = nullptr;
  mappingBytes_ = 0;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace crypto::argon2
