// arm64's own verdicts: the process group asked for with getpgid, and the 32-bit ARM table,
// which a 64-bit process cannot reach, so only the model runs it.
#include <linux/audit.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "verdict_cases.hpp"

namespace sandbox_test {

std::vector<VerdictCase> targetVerdicts() {
  seccomp_data foreign = call(SYS_write, STDOUT_FILENO);
  foreign.arch = AUDIT_ARCH_ARM;
  return {
      {"its own process group", call(SYS_getpgid, 0), SECCOMP_RET_ALLOW, true},
      {"another process's group", call(SYS_getpgid, 1), SECCOMP_RET_TRAP, true},
      {"a call from the 32-bit ARM table", foreign, SECCOMP_RET_KILL_PROCESS, false},
  };
}

}  // namespace sandbox_test
