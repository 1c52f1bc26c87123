// How much memory this process can still get, as the system bounds it: read before a work
// area is asked for, so that one which could not fit is refused before anyone types, rather
// than ended by the kernel's out-of-memory killer halfway. memory_room_linux.cpp and
// memory_room_windows.cpp read the platform's bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crypto::argon2 {

inline constexpr std::uint64_t kNoBound = UINT64_MAX;

// One bound: the bytes it leaves this process, and what sets it.
struct MemoryBound {
  std::uint64_t bytes = kNoBound;
  std::string_view what;  // "the memory cgroup's limit less its use", ...
};

struct MemoryRoom {
  // The tightest of the bounds the system sets now; none when the system names none.
  std::optional<MemoryBound> tightest;
  // What may still be pinned: the pinning limit less what is pinned already. The limit is
  // honoured even by a process the system lets pass it (root on Linux): past it, pinned
  // pages are taken from memory other programs may need.
  std::uint64_t pinnableBytes = 0;

  // Keeps `bound` when it is tighter than the tightest so far.
  void Consider(const MemoryBound& bound) {
    if (!tightest || bound.bytes < tightest->bytes) tightest = bound;
  }
};

// What a limit leaves once `used` is taken from it; nothing when the use is past it.
inline std::uint64_t LimitLessUse(std::uint64_t limit, std::uint64_t used) {
  return limit > used ? limit - used : 0;
}

// This process's room now. Opens and reads a few system files: call it before the process
// is confined.
MemoryRoom MeasureMemoryRoom();

#if defined(__linux__)
// The room the memory cgroups of this process leave it (cgroup v2 memory.max less
// memory.current, v1 memory.limit_in_bytes less memory.usage_in_bytes, over every group up
// to the root of its hierarchy), read from the files under `root` ("" on the real system):
// /proc/self/cgroup and the groups under /sys/fs/cgroup. None when no group sets a limit.
std::optional<std::uint64_t> CgroupRoomBytes(const std::string& root);
#endif

}  // namespace crypto::argon2
