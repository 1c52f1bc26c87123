// Where secrets may end up: a buffer's storage goes back to an arena of pinned pages that
// stays for the whole run, so what a block held can still be looked at after its buffer let
// go of it, and the next block of its size takes its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// The block being watched and what it held when it was looked at.
struct Watch {
  const void* block = nullptr;
  std::size_t bytes = 0;
  std::vector<std::uint8_t> seen;  // empty until the block is looked at
} watch;

void watchFor(const void* block, std::size_t bytes) {
  watch = Watch{block, bytes, {}};
}

// The arena's pages stay mapped for the whole run, so reading a handed-back block is defined.
void look() {
  const auto* p = static_cast<const std::uint8_t*>(watch.block);
  watch.seen.assign(p, p + watch.bytes);
}

std::vector<std::uint8_t> secret(std::size_t size) { return std::vector<std::uint8_t>(size, 0xA5); }

bool allZero(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(SecretMemory, TheWatchSeesWhatABlockHolds) {
  base::SecretBuffer buffer(secret(64));
  watchFor(buffer.data(), 64);
  look();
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
    look();
    EXPECT_TRUE(allZero(watch.seen)) << c.name;
    const base::SecretBuffer next(secret(100));
    EXPECT_EQ(next.data(), watch.block) << c.name << ": the storage was not handed back";
  }
}

TEST(SecretMemory, BuffersNeverShareAPage) {
  base::SecretBuffer a(secret(1)), b(secret(1));
  const auto page = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) / base::PageBytes(); };
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % base::PageBytes(), 0u);
  EXPECT_NE(page(a.data()), page(b.data()));
}

// Past what one arena holds, more arenas come, and every block keeps pages of its own:
// blocks of one, two and three pages, and one larger than an arena, none overlapping another.
TEST(SecretMemory, MoreSecretsThanOneArenaHoldsKeepTheirOwnPages) {
  std::vector<base::SecretBuffer> many;
  for (std::size_t i = 0; i < 40; ++i) {
    many.emplace_back(std::vector<std::uint8_t>((i % 3) * base::PageBytes() + 100,
                                                static_cast<std::uint8_t>(i + 1)));
    if (i == 20) many.emplace_back(std::vector<std::uint8_t>(20 * base::PageBytes(), 0xFF));
  }
  for (std::size_t i = 0; i < many.size(); ++i) {
    const std::uint8_t first = many[i].data()[0];
    EXPECT_TRUE(std::all_of(many[i].bytes().begin(), many[i].bytes().end(),
                            [first](std::uint8_t b) { return b == first; }))
        << "block " << i;
  }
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
