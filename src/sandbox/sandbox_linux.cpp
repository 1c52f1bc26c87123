// The Linux sandbox: no new privileges, then the seccomp-bpf allowlist of allowlist_linux.cpp,
// compiled into its BPF program when the program was built and loaded here with one call.
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "sandbox/filter_linux.hpp"
#include "sandbox/sandbox.hpp"

namespace sandbox {
namespace {

// SIGSYS's si_code when the filter sent it: SYS_SECCOMP of <asm-generic/siginfo.h>, a header
// that cannot be included beside <signal.h>.
constexpr int kFromSeccomp = 1;

// What SIGSYS did before the sandbox took it: a SIGSYS the filter did not send is passed on.
struct sigaction gBeforeSandbox;

// A SIGSYS sent by another process is not the filter's: it goes to the handler the program
// had before (the passphrase prompt's, which gives the terminal back), or is ignored or ends
// the process as it would without the sandbox. The prompt passes SIGSYS on to this handler
// the same way, so the two chain whichever comes first.
void passOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = gBeforeSandbox;
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler == SIG_DFL) {
    (void)::signal(signal, SIG_DFL);
    (void)::raise(signal);
  } else if (before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  }
}

// Writes "system call N refused by the sandbox" and ends the process. Only
// async-signal-safe calls, all of them on the list.
void onRefusedCall(int signal, siginfo_t* info, void* context) {
  if (info->si_code != kFromSeccomp) {
    passOn(signal, info, context);
    return;
  }
  char digits[16];
  std::size_t count = 0;
  unsigned number = info->si_syscall < 0 ? 0u : static_cast<unsigned>(info->si_syscall);
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 && count < sizeof digits);
  char line[64] = "system call ";
  std::size_t length = std::strlen(line);
  while (count > 0) line[length++] = digits[--count];
  const char tail[] = " refused by the sandbox\n";
  std::memcpy(line + length, tail, sizeof tail - 1);
  length += sizeof tail - 1;
  (void)!::write(STDERR_FILENO, line, length);
  ::_exit(1);
}

base::Error failure(const char* step, int error) {
  return base::Error{std::string("cannot enter the sandbox: ") + step + ": " +
                     std::strerror(error)};
}

}  // namespace

base::Result<void> Confine() {
  struct sigaction refused {};
  refused.sa_sigaction = onRefusedCall;
  refused.sa_flags = SA_SIGINFO;
  sigfillset(&refused.sa_mask);
  if (::sigaction(SIGSYS, &refused, &gBeforeSandbox) != 0) {
    return std::unexpected(failure("sigaction", errno));
  }
  // Without it the kernel takes a filter only from a privileged process; with it, nothing
  // the process starts could gain privileges either.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return std::unexpected(failure("no_new_privs", errno));
  }
  // The process id is the program's one value known only now (the kill rules).
  FilterProgram program = filterFor(static_cast<std::uint32_t>(::getpid()));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // On kernels whose speculative-store-bypass setting includes seccomp (the "seccomp" and
  // "prctl" modes), loading any filter also turns that mitigation on for the whole process,
  // and everything after it runs slower. It guards against code run inside the process
  // reading its secrets by speculation; this process runs no untrusted code, so it asks to
  // keep the speculation, as systemd does for its services. Kernels before 4.17 know no such
  // flag and refuse it with EINVAL: the filter is then loaded without it.
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_SPEC_ALLOW,
                  &filter) != 0 &&
      (errno != EINVAL ||
       ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)) {
    return std::unexpected(failure("seccomp", errno));
  }
  return {};
}

}  // namespace sandbox
