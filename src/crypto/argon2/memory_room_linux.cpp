// The room Linux leaves this process: its memory cgroups (v2, and v1 where mounted), the
// address-space and data limits less what is in use, and the memory available now; what
// may be pinned is the pinning limit less what is locked already.
#include <sys/resource.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/file.hpp"
#include "crypto/argon2/memory_room.hpp"

namespace crypto::argon2 {
namespace {

constexpr std::size_t kSystemFileBytes = 64 * 1024;  // /proc/self/status is under 2 KiB
constexpr std::uint64_t kKiB = 1024;

constexpr std::string_view kCgroup = "the memory cgroup's limit less its use";
constexpr std::string_view kAddressSpace =
    "the address-space limit (RLIMIT_AS) less the address space in use";
constexpr std::string_view kData = "the data limit (RLIMIT_DATA) less the data in use";
constexpr std::string_view kAvailable = "the memory available now (MemAvailable)";

std::optional<std::string> readSystemFile(const std::string& path) {
  auto text = base::ReadWholeFile(path, kSystemFileBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The part of `text` from `at` up to the next `separator` or the end; `at` moves past it.
std::string_view nextPart(std::string_view text, std::size_t& at, char separator) {
  std::size_t end = text.find(separator, at);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view part = text.substr(at, end - at);
  at = end + 1;
  return part;
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A file that holds one number; "max" (no limit) and anything else give none.
std::optional<std::uint64_t> numberFile(const std::string& path) {
  const auto text = readSystemFile(path);
  if (!text) return std::nullopt;
  return number(base::TrimBlank(*text));
}

// The value of a "Name:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::uint64_t> kibField(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    std::string_view line = nextPart(text, at, '\n');
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
      continue;
    }
    line = base::TrimBlank(line.substr(name.size() + 1));
    if (line.ends_with(" kB")) line = base::TrimBlank(line.substr(0, line.size() - 3));
    const auto kib = number(line);
    if (!kib || *kib > UINT64_MAX / kKiB) return std::nullopt;
    return *kib * kKiB;
  }
  return std::nullopt;
}

// Calls `visit` with the group directory under `mount` and each of its parents up to the
// mount itself: a limit on any of them holds for this process. Inside a container, the
// mount may be the container's own group while the path names it from the host; the mount
// then still counts.
void groupAndParents(const std::string& mount, std::string_view path,
                     const std::function<void(const std::string&)>& visit) {
  std::string relative(base::TrimBlank(path));
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  for (;;) {
    visit(mount + relative);
    if (relative.empty()) return;
    const std::size_t parent = relative.rfind('/');
    relative.resize(parent == std::string::npos ? 0 : parent);
  }
}

// The tightest limit-less-use over the groups; none when no group has a limit.
std::optional<std::uint64_t> tightestGroup(const std::string& mount, std::string_view path,
                                           const char* limitFile, const char* useFile) {
  std::optional<std::uint64_t> room;
  groupAndParents(mount, path, [&](const std::string& group) {
    const auto limit = numberFile(group + "/" + limitFile);
    if (!limit) return;
    const std::uint64_t left = LimitLessUse(*limit, numberFile(group + "/" + useFile).value_or(0));
    if (!room || left < *room) room = left;
  });
  return room;
}

// The controller list of a /proc/self/cgroup line names the memory controller.
bool namesMemory(std::string_view controllers) {
  for (std::size_t at = 0; at <= controllers.size();) {
    if (nextPart(controllers, at, ',') == "memory") return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> CgroupRoomBytes(const std::string& root) {
  const auto groups = readSystemFile(root + "/proc/self/cgroup");
  if (!groups) return std::nullopt;
  std::optional<std::uint64_t> room;
  const auto consider = [&room](std::optional<std::uint64_t> left) {
    if (left && (!room || *left < *room)) room = left;
  };
  const std::string_view text = *groups;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view line = nextPart(text, at, '\n');
    // hierarchy-ID:controllers:path; v2 is "0::path".
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      // A pure v2 system mounts it at /sys/fs/cgroup, a hybrid one at .../unified.
      for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        consider(tightestGroup(root + mount, path, "memory.max", "memory.current"));
      }
    } else if (namesMemory(controllers)) {
      consider(tightestGroup(root + "/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                             "memory.usage_in_bytes"));
    }
  }
  return room;
}

MemoryRoom MeasureMemoryRoom() {
  MemoryRoom room;
  if (const auto cgroup = CgroupRoomBytes("")) room.Consider({*cgroup, kCgroup});

  const std::string status = readSystemFile("/proc/self/status").value_or("");
  const auto limited = [&](int resource, std::string_view field, std::string_view what) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    room.Consider({LimitLessUse(limit.rlim_cur, kibField(status, field).value_or(0)), what});
  };
  limited(RLIMIT_AS, "VmSize", kAddressSpace);
  limited(RLIMIT_DATA, "VmData", kData);

  const std::string meminfo = readSystemFile("/proc/meminfo").value_or("");
  if (const auto available = kibField(meminfo, "MemAvailable")) {
    room.Consider({*available, kAvailable});
  }

  rlimit pinning{};
  if (getrlimit(RLIMIT_MEMLOCK, &pinning) == 0) {
    const std::uint64_t pinned = kibField(status, "VmLck").value_or(0);
    room.pinnableBytes =
        pinning.rlim_cur == RLIM_INFINITY ? kNoBound : LimitLessUse(pinning.rlim_cur, pinned);
  }
  return room;
}

}  // namespace crypto::argon2
