// x86-64's own verdicts: the legacy calls it keeps, and the i386 and x32 tables.
#include <linux/audit.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "verdict_cases.hpp"

namespace sandbox_test {

std::vector<VerdictCase> targetVerdicts() {
  seccomp_data foreign = call(SYS_write, STDOUT_FILENO);
  foreign.arch = AUDIT_ARCH_I386;
  return {
      {"open", call(SYS_open), SECCOMP_RET_ERRNO | EPERM, true},
      {"a call from the 32-bit table", foreign, SECCOMP_RET_KILL_PROCESS, false},
      {"the x32 table", call(SYS_write | 0x40000000, STDOUT_FILENO), SECCOMP_RET_KILL_PROCESS,
       true},
  };
}

}  // namespace sandbox_test
