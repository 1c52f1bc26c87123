// Where secrets may end up: this binary replaces the aligned allocation functions, which
// SecretBuffer's page-sized storage comes from, to look at every block as it is handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/secret_buffer.hpp"
#include "base/secret_memory.hpp"

#ifndef _WIN32
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The block being watched and what it held when it was freed.
struct Watch {
  const void* block = nullptr;
  std::size_t bytes = 0;
  std::vector<std::uint8_t> seen;  // empty until the block is freed
} watch;

void look(void* block) {
  if (block == nullptr || block != watch.block) return;
  const auto* p = static_cast<const std::uint8_t*>(block);
  watch.seen.assign(p, p + watch.bytes);
}

}  // namespace

void* operator new(std::size_t size, std::align_val_t alignment) {
#ifdef _WIN32
  void* block = _aligned_malloc(size, static_cast<std::size_t>(alignment));
#else
  void* block = nullptr;
  if (posix_memalign(&block, static_cast<std::size_t>(alignment), size) != 0) block = nullptr;
#endif
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block, std::align_val_t) noexcept {
  look(block);
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}

namespace {

void watchFor(const void* block, std::size_t bytes) {
  watch = Watch{block, bytes, {}};
}

std::vector<std::uint8_t> secret(std::size_t size) { return std::vector<std::uint8_t>(size, 0xA5); }

bool allZero(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(SecretMemory, TheWatchSeesWhatAFreedBlockHeld) {
  void* plain = ::operator new(64, std::align_val_t{64});
  std::fill_n(static_cast<std::uint8_t*>(plain), 64, 0xA5);
  watchFor(plain, 64);
  ::operator delete(plain, std::align_val_t{64});
  EXPECT_EQ(watch.seen, secret(64));  // so an all-zero block below was really wiped
}

TEST(SecretMemory, EveryWayABufferLetsGoOfItsStorageWipesIt) {
  const struct {
    const char* name;
    void (*letGo)(base::SecretBuffer&);
  } cases[] = {
      {"destroyed", [](base::SecretBuffer& b) { base::SecretBuffer gone(std::move(b)); }},
      {"cleared", [](base::SecretBuffer& b) { b.clear(); }},
      {"assigned over", [](base::SecretBuffer& b) { b = base::SecretBuffer(secret(8)); }},
      {"grown past its pages",
       [](base::SecretBuffer& b) { b.resize(base::PageBytes() + 1); }},
      {"grown byte by byte", [](base::SecretBuffer& b) {
         while (b.size() <= base::PageBytes()) b.push_back(1);
       }},
  };
  for (const auto& c : cases) {
    base::SecretBuffer buffer(secret(100));
    watchFor(buffer.data(), 100);
    c.letGo(buffer);
    ASSERT_EQ(watch.seen.size(), 100u) << c.name << ": the storage was not freed";
    EXPECT_TRUE(allZero(watch.seen)) << c.name;
  }
}

TEST(SecretMemory, BuffersNeverShareAPage) {
  base::SecretBuffer a(secret(1)), b(secret(1));
  const auto page = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) / base::PageBytes(); };
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % base::PageBytes(), 0u);
  EXPECT_NE(page(a.data()), page(b.data()));
}

#ifndef _WIN32
TEST(SecretMemory, CoreDumpsCanBeTurnedOff) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    base::DisableCoreDumps();
    rlimit core{};
    const bool off = getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 &&
                     core.rlim_max == 0 && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    _exit(off ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
