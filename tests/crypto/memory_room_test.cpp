// The room the system leaves the process: the memory cgroups read from a made-up file tree
// (the real ones are the host's), and the process's own bounds as it measures them.
#include "crypto/argon2/memory_room.hpp"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/argon2/memory.hpp"
#include "../support/process_status.hpp"
#include "../support/temp_dir.hpp"

namespace {

using crypto::argon2::MemoryRoom;

// The bounds arrive as 300, 100, 200, so keeping the first would leave 300 and keeping the last
// would leave 200; only a real minimum gives 100. Before any bound is considered the optional is
// empty, which is not the same as a room of zero bytes.
TEST(MemoryRoom, KeepsTheTightestBound) {
  MemoryRoom room;
  EXPECT_FALSE(room.tightest);
  room.Consider({300, "loose"});
  room.Consider({100, "tight"});
  room.Consider({200, "between"});
  ASSERT_TRUE(room.tightest);
  EXPECT_EQ(room.tightest->bytes, 100u);
  EXPECT_EQ(room.tightest->what, "tight");
}

// On every platform the system tells what memory is available now, which no more than
// the machine has.
TEST(MemoryRoom, KnowsTheMemoryAvailableNow) {
  const MemoryRoom room = crypto::argon2::MeasureMemoryRoom();
  // The assertion ends the test here when no bound is known, because the next lines dereference
  // the optional.
  ASSERT_TRUE(room.tightest);
  EXPECT_GT(room.tightest->bytes, 0u) << room.tightest->what;
  EXPECT_LE(room.tightest->bytes, crypto::argon2::PhysicalMemoryBytes()) << room.tightest->what;
}

#if defined(__linux__)
// A file tree as /proc/self/cgroup and /sys/fs/cgroup would hold it.
struct Tree {
  // When this is empty the loop makes no file at all, rather than an empty one.
  std::string cgroup;                                     // /proc/self/cgroup
  // The paths are written absolute, as on a real system, and are made relative to the test's root
  // when the files are written.
  std::vector<std::pair<std::string, std::string>> files;  // path under the root, content
  // No value means that no limit was found, while 0 means a limit that is already used up.
  std::optional<std::uint64_t> room;
};

// Each row is one tree and the bytes that must be left in it. In the parent case the child's "max"
// sets no bound, so the parent's 8000 - 6000 = 2000 is the answer. In the v1 case the child's huge
// limit is far looser than the parent's 30000 - 20000 = 10000.
TEST(MemoryRoom, ReadsTheCgroupsOfTheProcessUpToTheirRoot) {
  const std::string v2 = "/sys/fs/cgroup";
  const std::string v1 = "/sys/fs/cgroup/memory";
  const struct {
    const char* name;
    Tree tree;
  } cases[] = {
      {"v2: the group's limit less its use",
       {"0::/user.slice/run\n",
        {{v2 + "/user.slice/run/memory.max", "100663296\n"},
         {v2 + "/user.slice/run/memory.current", "1048576\n"}},
        100663296 - 1048576}},
      {"v2: a parent's limit holds for its children",
       {"0::/a/b\n",
        {{v2 + "/a/b/memory.max", "max\n"},
         {v2 + "/a/b/memory.current", "5000\n"},
         {v2 + "/a/memory.max", "8000\n"},
         {v2 + "/a/memory.current", "6000\n"}},
        2000}},
      {"v2: no limit anywhere", {"0::/a\n", {{v2 + "/a/memory.max", "max\n"}}, std::nullopt}},
      {"v2: use past the limit leaves nothing",
       {"0::/a\n", {{v2 + "/a/memory.max", "4096\n"}, {v2 + "/a/memory.current", "8192\n"}}, 0}},
      {"v2 mounted beside v1 (hybrid)",
       {"1:name=systemd:/\n0::/svc\n",
        {{v2 + "/unified/svc/memory.max", "65536\n"},
         {v2 + "/unified/svc/memory.current", "1024\n"}},
        64512}},
      {"v2 in a container: the mount is the container's own group",
       {"0::/docker/abc\n",
        {{v2 + "/memory.max", "50000\n"}, {v2 + "/memory.current", "10000\n"}},
        40000}},
      {"v1: the memory controller's group",
       {"5:cpu,cpuacct:/x\n4:memory:/x/y\n",
        {{v1 + "/x/y/memory.limit_in_bytes", "9223372036854771712\n"},
         {v1 + "/x/y/memory.usage_in_bytes", "1000\n"},
         {v1 + "/x/memory.limit_in_bytes", "30000\n"},
         {v1 + "/x/memory.usage_in_bytes", "20000\n"}},
        10000}},
      {"v1 and v2 both limit: the tighter",
       {"4:memory:/m\n0::/u\n",
        {{v1 + "/m/memory.limit_in_bytes", "7000\n"},
         {v1 + "/m/memory.usage_in_bytes", "1000\n"},
         {v2 + "/unified/u/memory.max", "9000\n"},
         {v2 + "/unified/u/memory.current", "1000\n"}},
        6000}},
      {"no cgroup file", {"", {}, std::nullopt}},
      {"a limit that is not a number", {"0::/a\n", {{v2 + "/a/memory.max", "lots\n"}},
                                        std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case keeps the limit files of one case from being found in the next.
    test_support::TempDir root("memory_room");
    if (!c.tree.cgroup.empty()) {
      std::filesystem::create_directories(root.path() / "proc/self");
      root.Write("proc/self/cgroup", c.tree.cgroup);
    }
    for (const auto& [path, content] : c.tree.files) {
      // The leading slash has to go: joining a path with an absolute one discards the left side,
      // and the file would then be aimed at the host's own /sys.
      const std::filesystem::path file = root.path() / path.substr(1);
      std::filesystem::create_directories(file.parent_path());
      root.Write(path.substr(1), content);
    }
    EXPECT_EQ(crypto::argon2::CgroupRoomBytes(root.Dir()), c.tree.room);
  }
}

// The address space mapped already counts against its limit.
TEST(MemoryRoom, CountsTheAddressSpaceInUseAgainstItsLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit fits it";
#endif
  constexpr std::uint64_t kRoom = std::uint64_t{1} << 30;
  const MemoryRoom unlimited = crypto::argon2::MeasureMemoryRoom();
  ASSERT_TRUE(unlimited.tightest) << "the memory available now is always known here";
  // With at least twice kRoom to spare, the limit set below becomes the tightest bound even if the
  // available memory shrinks somewhat meanwhile.
  if (unlimited.tightest->bytes < 2 * kRoom) GTEST_SKIP() << "less than 2 GiB to spare here";
  const std::uint64_t mappedKiB = test_support::StatusKiB("VmSize").value_or(0);
  ASSERT_GT(mappedKiB, 0u);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the address space has a hard limit";
  rlimit limited = saved;
  // Only the soft limit is lowered, so the process may raise it again without privilege. With 200
  // MiB mapped the limit becomes 1224 MiB, of which 1 GiB is still free.
  limited.rlim_cur = mappedKiB * 1024 + kRoom;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  const MemoryRoom room = crypto::argon2::MeasureMemoryRoom();
  // The old limit returns before any check of the result, since a failed ASSERT leaves the test
  // and later tests would run under the lowered limit.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  ASSERT_TRUE(room.tightest);
  EXPECT_NE(room.tightest->what.find("RLIMIT_AS"), std::string_view::npos) << room.tightest->what;
  EXPECT_LE(room.tightest->bytes, kRoom);
  // The process may map a little more between the reading of VmSize and the measurement, so up to
  // 64 MiB may be missing: the room must lie above 960 MiB and not above 1024 MiB.
  EXPECT_GT(room.tightest->bytes, kRoom - (std::uint64_t{64} << 20));
}
#endif

}  // namespace
