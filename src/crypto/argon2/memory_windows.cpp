// The work area from VirtualAlloc, brought in (and pinned where asked and the working set
// allows) a range at a time, and wiped before it is released. Large pages would need a
// privilege ordinary accounts lack, so plain pages are used.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/secret_memory.hpp"
#include "crypto/argon2/memory.hpp"

namespace crypto::argon2 {

std::uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

base::Result<WorkArea> WorkArea::Map(std::size_t blocks) {
  if (blocks == 0) return WorkArea();
  if (blocks > SIZE_MAX / kBlockBytes) {
    return base::Fail("argon2id: cannot allocate the working memory");
  }
  const std::size_t bytes = blocks * kBlockBytes;
  void* mapping = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping == nullptr) {
    return base::Fail("argon2id: cannot allocate " + std::to_string(bytes / 1024) +
                      " KiB of working memory");
  }
  return WorkArea(mapping, bytes, {static_cast<Block*>(mapping), blocks});
}

// Committed pages come in on their first touch, and nothing brings them in sooner.
bool WorkArea::populate(std::size_t, std::size_t) noexcept { return false; }

// Plain pages are all this area ever has.
void WorkArea::UseBasePagesFrom(std::size_t) noexcept {}

void WorkArea::unmap() noexcept {
  if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);  // also unpins
  mapping_ = nullptr;
  mappingBytes_ = 0;
  blocks_ = {};
}

// Windows has no signals to block: its console control handler runs on a thread of its own.
void StartWithSignalsBlocked(const std::function<void()>& start) noexcept { start(); }

}  // namespace crypto::argon2
