#include <windows.h>

#include "base/secret_memory.hpp"

namespace base {

// VirtualLock needs room in the process's minimum working set; when there is none the
// memory simply stays pageable.
bool PinMemory(void* data, std::size_t size) noexcept {
  return size != 0 && VirtualLock(data, size) != 0;
}

void UnpinMemory(void* data, std::size_t size) noexcept {
  if (size != 0) (void)VirtualUnlock(data, size);
}

std::size_t PageBytes() noexcept {
  static const std::size_t bytes = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize != 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t{4096};
  }();
  return bytes;
}

// Crash dumps on Windows are the system's policy (Windows Error Reporting), not the
// process's; nothing to switch here.
void DisableCoreDumps() noexcept {}

}  // namespace base
