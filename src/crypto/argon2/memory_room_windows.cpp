// The room Windows leaves this process: the limits of the job object it runs in, less its
// own use, and the memory and commit the system has free now; what may be pinned is the
// minimum working set, which bounds VirtualLock.
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <cstdint>

#include "crypto/argon2/memory_room.hpp"

namespace crypto::argon2 {
namespace {

constexpr std::string_view kProcessLimit = "the job object's limit per process less its use";
// The job's own use is not told to its processes: this process's stands for it.
constexpr std::string_view kJobLimit = "the job object's limit less this process's use";
constexpr std::string_view kAvailable = "the memory available now";
constexpr std::string_view kCommit = "the commit the system can still take";

}  // namespace

MemoryRoom MeasureMemoryRoom() {
  MemoryRoom room;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  const std::uint64_t used =
      GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof(counters))
          ? counters.PrivateUsage
          : 0;
  // A null handle asks about the job this process runs in; outside any job the call fails.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof(job),
                                nullptr)) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
      room.Consider({LimitLessUse(job.ProcessMemoryLimit, used), kProcessLimit});
    }
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
      room.Consider({LimitLessUse(job.JobMemoryLimit, used), kJobLimit});
    }
  }
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status)) {
    room.Consider({status.ullAvailPhys, kAvailable});
    room.Consider({status.ullAvailPageFile, kCommit});
  }
  SIZE_T minimum = 0;
  SIZE_T maximum = 0;
  if (GetProcessWorkingSetSize(GetCurrentProcess(), &minimum, &maximum)) {
    room.pinnableBytes = minimum;
  }
  return room;
}

}  // namespace crypto::argon2
