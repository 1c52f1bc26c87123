// The allowlist: what a signing run does after its files are read (the prompt, Argon2id,
// AES-GCM, libsodium's signing, the proof); `strace -f` of such runs shows each of these
// calls. libsodium's start (two getrandom calls: its random source's check and a canary)
// and libgcrypt's (its configuration files) come before confinement, so neither is here.
#include "sandbox/allowlist_linux.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sandbox {
namespace {

// A call off the list ends the run with one line on standard error and exit status 1 (the
// SIGSYS handler in sandbox_linux.cpp), rather than failing with an error code. Every call
// the program makes by itself is on the list, so a refused one means a decoder was led
// astray: going on with a made-up errno would let that code try its next move, or turn into
// a misleading message such as a wallet that "could not be unlocked".
constexpr std::uint32_t kRefused = SCMP_ACT_TRAP;

// Collects the rules; the first one libseccomp refuses is remembered.
class Allowlist {
 public:
  explicit Allowlist(std::uint32_t arch) : context_(seccomp_init(kRefused)), arch_(arch) {
    // The filter checks the target's architecture alone, which may not be the one running
    // this code (the build machine's, when the build cross-compiles).
    if (arch != SCMP_ARCH_NATIVE && seccomp_arch_native() != arch) {
      note(seccomp_arch_add(context_, arch));
      note(seccomp_arch_remove(context_, SCMP_ARCH_NATIVE));
    }
    // A binary tree over the call numbers rather than one comparison after another. When the
    // kernel takes a filter it runs it for every call number to learn which calls it may let
    // through unchecked; with a list, each of those runs walks past every rule, and loading
    // the filter cost a signing run about 0.1 ms more.
    note(seccomp_attr_set(context_, SCMP_FLTATR_CTL_OPTIMIZE, 2));
  }
  ~Allowlist() {
    if (context_ != nullptr) seccomp_release(context_);
  }
  Allowlist(const Allowlist&) = delete;
  Allowlist& operator=(const Allowlist&) = delete;

  template <class... Conditions>
  void allow(const char* call, Conditions... conditions) {
    add(SCMP_ACT_ALLOW, call, conditions...);
  }

  template <class... Conditions>
  void answer(int error, const char* call, Conditions... conditions) {
    add(SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), call, conditions...);
  }

  std::uint32_t arch() const { return arch_; }
  void refuse(int error) { note(-error); }

  // The finished filter, handed over to the caller; nullptr after the first refused rule.
  scmp_filter_ctx finish(int* error) {
    // Calls from another architecture's system-call table (int 0x80 on x86-64, a 32-bit
    // program on arm64) would slip past rules written for this one.
    note(seccomp_attr_set(context_, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS));
    // Confine() sets no_new_privs itself, in plain sight.
    note(seccomp_attr_set(context_, SCMP_FLTATR_CTL_NNP, 0));
    *error = error_;
    if (error_ != 0) return nullptr;
    return std::exchange(context_, nullptr);
  }

 private:
  // A call named as the target has it; a name the target lacks is a mistake in the rows
  // (ENOSYS). libseccomp takes the rule in the numbers of the machine running this code and
  // writes it in the target's.
  template <class... Conditions>
  void add(std::uint32_t action, const char* call, Conditions... conditions) {
    if (seccomp_syscall_resolve_name_arch(arch_, call) < 0) {
      note(-ENOSYS);
      return;
    }
    note(seccomp_rule_add(context_, action, seccomp_syscall_resolve_name(call),
                          static_cast<unsigned>(sizeof...(Conditions)), conditions...));
  }

  void note(int rc) {
    if (rc != 0 && error_ == 0) error_ = -rc;
  }

  scmp_filter_ctx context_;
  std::uint32_t arch_;
  int error_ = 0;
};

// What a worker thread's clone must say: a task that shares the memory, files, file-system
// context and signal handlers and joins the thread group, so it cannot become another
// process; no new namespaces, no vfork, no tracing, no exit signal.
constexpr scmp_datum_t kThreadMustShare =
    CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
constexpr scmp_datum_t kThreadMustNot = CLONE_VFORK | CLONE_PARENT | CLONE_PTRACE |
                                        CLONE_UNTRACED | CLONE_NEWNS | CLONE_NEWUSER |
                                        CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS |
                                        CLONE_NEWCGROUP | CSIGNAL;

// A condition on a call's argument `index` (libseccomp's SCMP_A0... macros are C compound
// literals, which C++ compilers warn about).
scmp_arg_cmp argument(unsigned index, scmp_compare compare, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{index, compare, a, b};
}

void addRules(Allowlist& list, scmp_datum_t self) {
  // Standard streams: the prompt reads standard input; the proof goes to standard output;
  // the notice, the prompt and the error line go to standard error. No other descriptor.
  list.allow("read", argument(0, SCMP_CMP_EQ, STDIN_FILENO));
  list.allow("write", argument(0, SCMP_CMP_EQ, STDOUT_FILENO));
  list.allow("write", argument(0, SCMP_CMP_EQ, STDERR_FILENO));

  // The prompt's terminal: its modes (echo off and back on), whether the process is in the
  // foreground, dropping the keys left unread when it ends, non-blocking input, and waiting
  // for a key.
  for (const scmp_datum_t request : {TCGETS, TCSETS, TCSETSW, TCSETSF, TIOCGPGRP}) {
    list.allow("ioctl", argument(1, SCMP_CMP_EQ, request));
  }
  list.allow("ioctl", argument(1, SCMP_CMP_EQ, TCFLSH),
             argument(2, SCMP_CMP_EQ, TCIFLUSH));
  list.allow("fcntl", argument(1, SCMP_CMP_EQ, F_GETFL));
  list.allow("fcntl", argument(1, SCMP_CMP_EQ, F_SETFL));
  list.allow("ppoll");

  // Signals: the prompt's handlers give the terminal back and raise the signal again at the
  // process itself (Ctrl-C, Ctrl-Z, fg); a call a stop interrupted resumes through
  // restart_syscall. kill and its thread forms reach this process only.
  list.allow("rt_sigaction");
  list.allow("rt_sigprocmask");
  list.allow("rt_sigreturn");
  list.allow("restart_syscall");
  list.allow("getpid");
  list.allow("gettid");
  list.allow("kill", argument(0, SCMP_CMP_EQ, self));
  list.allow("tgkill", argument(0, SCMP_CMP_EQ, self));
  list.allow("tkill", argument(0, SCMP_CMP_EQ, self));

  // Memory: the allocator, pinned secret pages, Argon2id's working memory and the worker
  // threads' stacks. Nothing is ever mapped executable.
  list.allow("mmap", argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  list.allow("mprotect", argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  list.allow("munmap");
  list.allow("mremap");
  list.allow("madvise");
  list.allow("mlock");
  list.allow("munlock");
  list.allow("brk");

  // Argon2id's lanes on worker threads. The legacy clone takes its flags from the low 32
  // bits of the register the filter sees; clone3 keeps them in memory the filter cannot
  // read, so it is answered ENOSYS and the C library falls back to clone.
  list.allow("clone",
             argument(0, SCMP_CMP_MASKED_EQ, kThreadMustShare | kThreadMustNot, kThreadMustShare));
  list.answer(ENOSYS, "clone3");
  list.allow("futex");
  list.allow("set_robust_list");
  list.allow("rseq");
  list.allow("sched_yield");
  list.allow("exit");
  // How many threads and how much memory: the processor count the C library falls back to,
  // and the machine's memory size, which caps what a wallet may ask Argon2id for.
  list.allow("sched_getaffinity");
  list.allow("sysinfo");
  // Opening is refused with an error rather than ended: the C library's processor count
  // first reads /sys and /proc, and falls back to sched_getaffinity when it cannot.
  list.answer(EPERM, "openat");

  // The clock: the challenge's expiry is checked before and after the prompt (the vDSO
  // answers without a system call on most machines, not on all).
  list.allow("clock_gettime");
  list.allow("gettimeofday");

  // Ending the run.
  list.allow("exit_group");
}

// The calls each target names its own way. x86-64 has getpgrp, and keeps poll beside ppoll
// and open beside openat; arm64's table, the generic one, has none of the three, and the C
// library asks for the process group with getpgid(0). A target missing here has no filter:
// the build stops.
void addTargetRows(Allowlist& list) {
  switch (list.arch()) {
    case SCMP_ARCH_X86_64:
      list.allow("getpgrp");
      list.allow("poll");
      list.answer(EPERM, "open");
      return;
    case SCMP_ARCH_AARCH64:
      list.allow("getpgid", argument(0, SCMP_CMP_EQ, 0));
      return;
    default:
      list.refuse(EAFNOSUPPORT);
  }
}

}  // namespace

scmp_filter_ctx compileAllowlist(std::uint32_t self, std::uint32_t arch, int* error) {
  Allowlist list(arch);
  addRules(list, self);
  addTargetRows(list);
  return list.finish(error);
}

}  // namespace sandbox
