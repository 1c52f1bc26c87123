// Argon2id's working memory on Linux: pinned from the start but made resident only by its
// first touch, prefaulting that never changes what the blocks hold, and a fill whose first
// pass races a prefaulting thread giving the blocks a fill without one gives.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"

namespace {

using crypto::argon2::Block;
using crypto::argon2::WorkArea;

constexpr std::size_t kAreaBlocks = 4096;  // 4 MiB: two huge pages

// How many of the pages under `blocks` are resident.
std::size_t residentPages(std::span<const Block> blocks) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((blocks.size_bytes() + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<Block*>(blocks.data()), blocks.size_bytes(), resident.data()), 0);
  std::size_t count = 0;
  for (const unsigned char flags : resident) count += flags & 1;
  return count;
}

// The process's locked memory in KiB, as the kernel counts it (whole locked mappings).
std::uint64_t lockedKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmLck:", 0) == 0) return std::stoull(line.substr(6));
  }
  ADD_FAILURE() << "no VmLck line in /proc/self/status";
  return 0;
}

TEST(Argon2idMemory, IsPinnedWithoutBeingMadeResident) {
  const std::uint64_t lockedBefore = lockedKiB();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &limit), 0);
  const std::uint64_t areaKiB = kAreaBlocks * sizeof(Block) / 1024;
  if (geteuid() != 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur / 1024 < lockedBefore + areaKiB) {
    GTEST_SKIP() << "the locked-memory limit is too small to pin " << areaKiB << " KiB";
  }
  auto area = WorkArea::Allocate(kAreaBlocks);
  ASSERT_TRUE(area);
  EXPECT_EQ(lockedKiB() - lockedBefore, areaKiB) << "the whole area is pinned at once";
  EXPECT_EQ(residentPages(area->blocks()), 0u) << "but no page is made resident up front";
}

TEST(Argon2idMemory, PrefaultMakesResidentAndKeepsTheContent) {
  auto area = WorkArea::Allocate(kAreaBlocks);
  ASSERT_TRUE(area);
  const auto blocks = area->blocks();
  std::memset(&blocks[1], 0x5A, sizeof(Block));  // as if a worker got there first
  ASSERT_TRUE(crypto::argon2::Prefault(blocks));
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(residentPages(blocks), blocks.size_bytes() / page);
  const Block zero{};
  Block pattern;
  std::memset(&pattern, 0x5A, sizeof(pattern));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(std::memcmp(&blocks[i], i == 1 ? &pattern : &zero, sizeof(Block)), 0)
        << "block " << i;
  }
}

// One lane and two threads leave one to prefault fresh memory while the first pass writes it.
TEST(Argon2idMemory, FillRacingThePrefaultThreadGivesTheSameBlocks) {
  const auto geometry = crypto::argon2::MakeGeometry({.passes = 1, .memory = 8192, .lanes = 1});
  const auto fill = crypto::argon2::FillBlockFor(crypto::argon2::BlockImpl::Portable);
  const auto seed = [](std::span<Block> blocks) {
    for (std::size_t i = 0; i < 2; ++i) {
      for (std::size_t w = 0; w < crypto::argon2::kBlockWords; ++w) blocks[i].v[w] = i * 977 + w;
    }
  };
  std::vector<Block> expected(geometry.memoryBlocks);
  seed(expected);
  ASSERT_TRUE(crypto::argon2::FillMemory(geometry, expected, fill, 1));

  auto area = WorkArea::Allocate(geometry.memoryBlocks);
  ASSERT_TRUE(area);
  seed(area->blocks());
  ASSERT_TRUE(
      crypto::argon2::FillMemory(geometry, area->blocks(), fill, 2, crypto::argon2::Prefault));
  EXPECT_EQ(std::memcmp(area->blocks().data(), expected.data(), expected.size() * sizeof(Block)),
            0);
}

}  // namespace
