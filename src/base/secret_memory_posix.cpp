#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/secret_memory.hpp"

namespace base {

bool PinMemory(void* data, std::size_t size) noexcept {
  return size != 0 && mlock(data, size) == 0;
}

void UnpinMemory(void* data, std::size_t size) noexcept {
  if (size != 0) (void)munlock(data, size);
}

std::size_t PageBytes() noexcept {
  static const std::size_t bytes = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return bytes;
}

// Both switches: a zero core limit stops ordinary dumps, and a process that is not dumpable
// is also skipped by a core handler pipe and cannot be attached to by a debugger.
void DisableCoreDumps() noexcept {
  const rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace base
