// The work area from mmap: aligned to huge pages and hinted for them, excluded from core
// dumps, brought in (and pinned where asked and allowed) a range at a time, wiped before it
// is unmapped.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/secret_memory.hpp"
#include "crypto/argon2/memory.hpp"

namespace crypto::argon2 {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Linux 5.14's MADV_POPULATE_WRITE, which older C library headers do not name.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

}  // namespace

std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

base::Result<WorkArea> WorkArea::Map(std::size_t blocks) {
  if (blocks == 0) return WorkArea();
  if (blocks > SIZE_MAX / kBlockBytes) {
    return base::Fail("argon2id: cannot allocate the working memory");
  }
  const std::size_t bytes = blocks * kBlockBytes;
  // Areas of a huge page or more get one huge page of slack so the part used starts on
  // a huge-page boundary; the slack is unmapped again at once.
  const bool huge = bytes >= kHugePageBytes;
  const std::size_t mapBytes = huge ? bytes + kHugePageBytes : bytes;
  if (mapBytes < bytes) return base::Fail("argon2id: cannot allocate the working memory");
  void* mapping =
      mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    return base::Fail("argon2id: cannot allocate " + std::to_string(bytes / 1024) +
                      " KiB of working memory");
  }
  auto* start = static_cast<unsigned char*>(mapping);
  std::size_t length = mapBytes;
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = (kHugePageBytes - address % kHugePageBytes) % kHugePageBytes;
    if (head != 0) munmap(start, head);
    const std::size_t tail = mapBytes - head - bytes;
    if (tail != 0) munmap(start + head + bytes, tail);
    start += head;
    length = bytes;
  }
  // Both best effort: without them the memory works the same, only slower (no huge pages)
  // or visible in a core dump. The huge-page hint comes before any page is brought in.
  (void)madvise(start, length, MADV_DONTDUMP);
  if (huge) (void)madvise(start, length, MADV_HUGEPAGE);
  return WorkArea(start, length, {reinterpret_cast<Block*>(start), blocks});
}

bool WorkArea::populate(std::size_t from, std::size_t to) noexcept {
  auto* bytes = reinterpret_cast<unsigned char*>(blocks_.data());
  return madvise(bytes + from, to - from, kPopulateWrite) == 0;
}

void WorkArea::UseBasePagesFrom(std::size_t from) noexcept {
  if (from >= blocks_.size_bytes() || blocks_.size_bytes() < kHugePageBytes) return;
  const std::size_t page = base::PageBytes();
  from = from / page * page;
  auto* bytes = reinterpret_cast<unsigned char*>(blocks_.data());
  (void)madvise(bytes + from, blocks_.size_bytes() - from, MADV_NOHUGEPAGE);
}

void WorkArea::unmap() noexcept {
  if (mapping_ != nullptr) munmap(mapping_, mappingBytes_);  // also unpins
  mapping_ = nullptr;
  mappingBytes_ = 0;
  blocks_ = {};
}

// Signals that arrive meanwhile stay pending and reach the caller once unblocked.
void StartWithSignalsBlocked(const std::function<void()>& start) noexcept {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  const bool blocked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  start();
  if (blocked) (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace crypto::argon2
