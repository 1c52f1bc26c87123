// The BPF program the sandbox loads, compiled when the program was built, against the
// allowlist's rules: byte for byte what libseccomp compiles from them now for a given
// process, and the verdicts the sandbox promises for a table of calls, given by a model of
// the BPF machine for every call and by the kernel itself for those safe to make for real.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sandbox/allowlist_linux.hpp"
#include "sandbox/filter_linux.hpp"
#include "verdict_cases.hpp"

namespace {

using sandbox_test::call;
using sandbox_test::kSelf;
using sandbox_test::targetVerdicts;
using sandbox_test::VerdictCase;

// The rules compiled by libseccomp for process `self`, as the bytes it exports.
std::vector<sock_filter> compiledNow(std::uint32_t self) {
  int error = 0;
  scmp_filter_ctx filter = sandbox::compileAllowlist(self, sandbox::compiled::kArch, &error);
  EXPECT_NE(filter, nullptr) << std::strerror(error);
  if (filter == nullptr) return {};
  std::FILE* scratch = std::tmpfile();
  EXPECT_NE(scratch, nullptr);
  std::vector<sock_filter> program;
  if (scratch != nullptr && seccomp_export_bpf(filter, fileno(scratch)) == 0) {
    program.resize(static_cast<std::size_t>(std::ftell(scratch)) / sizeof(sock_filter));
    std::rewind(scratch);
    EXPECT_EQ(std::fread(program.data(), sizeof(sock_filter), program.size(), scratch),
              program.size());
  }
  if (scratch != nullptr) std::fclose(scratch);
  seccomp_release(filter);
  return program;
}

bool sameBytes(const std::vector<sock_filter>& a, const sandbox::FilterProgram& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof b) == 0;
}

TEST(SandboxFilter, IsWhatLibseccompCompilesFromTheRulesForTheProcess) {
  // This process, the smallest id and the largest the kernel hands out.
  for (const std::uint32_t self : {static_cast<std::uint32_t>(::getpid()), 1u, 4194304u}) {
    SCOPED_TRACE(self);
    EXPECT_TRUE(sameBytes(compiledNow(self), sandbox::filterFor(self)));
  }
}

// Runs the classic BPF program on one call, as the kernel's seccomp does: the accumulator,
// the index register, sixteen scratch words and the call's description as the packet.
std::uint32_t run(const sandbox::FilterProgram& program, const seccomp_data& call) {
  std::uint32_t a = 0, x = 0, scratch[BPF_MEMWORDS] = {};
  const auto word = [&call](std::uint32_t offset) {
    std::uint32_t value = 0;
    if (offset + sizeof value <= sizeof call) {
      std::memcpy(&value, reinterpret_cast<const char*>(&call) + offset, sizeof value);
    }
    return value;
  };
  for (std::size_t pc = 0; pc < program.size(); ++pc) {
    const sock_filter& op = program[pc];
    const std::uint32_t operand = BPF_SRC(op.code) == BPF_X ? x : op.k;
    switch (BPF_CLASS(op.code)) {
      case BPF_LD:
        if (BPF_MODE(op.code) == BPF_ABS) a = word(op.k);
        else if (BPF_MODE(op.code) == BPF_MEM) a = scratch[op.k % BPF_MEMWORDS];
        else if (BPF_MODE(op.code) == BPF_IMM) a = op.k;
        else ADD_FAILURE() << "load mode " << op.code;
        break;
      case BPF_LDX:
        x = BPF_MODE(op.code) == BPF_MEM ? scratch[op.k % BPF_MEMWORDS] : op.k;
        break;
      case BPF_ST: scratch[op.k % BPF_MEMWORDS] = a; break;
      case BPF_STX: scratch[op.k % BPF_MEMWORDS] = x; break;
      case BPF_ALU:
        switch (BPF_OP(op.code)) {
          case BPF_AND: a &= operand; break;
          case BPF_OR: a |= operand; break;
          case BPF_ADD: a += operand; break;
          case BPF_SUB: a -= operand; break;
          default: ADD_FAILURE() << "ALU operation " << op.code;
        }
        break;
      case BPF_JMP: {
        bool taken = false;
        switch (BPF_OP(op.code)) {
          case BPF_JA: pc += op.k; continue;
          case BPF_JEQ: taken = a == operand; break;
          case BPF_JGT: taken = a > operand; break;
          case BPF_JGE: taken = a >= operand; break;
          case BPF_JSET: taken = (a & operand) != 0; break;
          default: ADD_FAILURE() << "jump " << op.code;
        }
        pc += taken ? op.jt : op.jf;
        break;
      }
      case BPF_RET: return BPF_RVAL(op.code) == BPF_A ? a : op.k;
      case BPF_MISC:
        if (BPF_MISCOP(op.code) == BPF_TAX) x = a; else a = x;
        break;
    }
  }
  ADD_FAILURE() << "the program ran off its end";
  return 0;
}

seccomp_data forSelf(seccomp_data data, std::uint32_t self) {
  if (data.args[0] >= kSelf) data.args[0] = data.args[0] - kSelf + self;
  return data;
}

std::vector<VerdictCase> verdictTable() {
  constexpr std::uint64_t thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND |
                                   CLONE_THREAD | CLONE_SYSVSEM | CLONE_SETTLS |
                                   CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;
  const seccomp_data highWord = call(SYS_write, (std::uint64_t{1} << 32) | STDERR_FILENO);
  std::vector<VerdictCase> table = {
      {"write to standard output", call(SYS_write, STDOUT_FILENO), SECCOMP_RET_ALLOW, true},
      {"write to standard error", call(SYS_write, STDERR_FILENO), SECCOMP_RET_ALLOW, true},
      {"write to another descriptor", call(SYS_write, 3), SECCOMP_RET_TRAP, true},
      {"a descriptor with high bits set", highWord, SECCOMP_RET_TRAP, true},
      {"read standard input", call(SYS_read, STDIN_FILENO), SECCOMP_RET_ALLOW, false},
      {"read another descriptor", call(SYS_read, 3), SECCOMP_RET_TRAP, true},
      {"terminal modes", call(SYS_ioctl, STDIN_FILENO, TCSETSF), SECCOMP_RET_ALLOW, false},
      {"typing into the terminal", call(SYS_ioctl, STDIN_FILENO, TIOCSTI), SECCOMP_RET_TRAP, true},
      {"openat", call(SYS_openat), SECCOMP_RET_ERRNO | EPERM, true},
      {"clone3", call(SYS_clone3), SECCOMP_RET_ERRNO | ENOSYS, true},
      {"a thread's clone", call(SYS_clone, thread), SECCOMP_RET_ALLOW, false},
      {"a fork's clone", call(SYS_clone, SIGCHLD), SECCOMP_RET_TRAP, true},
      {"a thread in a new namespace", call(SYS_clone, thread | CLONE_NEWUSER), SECCOMP_RET_TRAP,
       true},
      {"kill itself", call(SYS_kill, kSelf), SECCOMP_RET_ALLOW, true},
      {"kill another process", call(SYS_kill, kSelf + 1), SECCOMP_RET_TRAP, true},
      {"tgkill itself", call(SYS_tgkill, kSelf), SECCOMP_RET_ALLOW, false},
      {"tgkill another process", call(SYS_tgkill, 1), SECCOMP_RET_TRAP, true},
      {"tkill another process", call(SYS_tkill, 1), SECCOMP_RET_TRAP, true},
      {"kill the placeholder id", call(SYS_kill, sandbox::kProcessIdPlaceholder), SECCOMP_RET_TRAP,
       true},
      {"data memory", call(SYS_mmap, 0, 4096, PROT_READ | PROT_WRITE), SECCOMP_RET_ALLOW, false},
      {"executable memory", call(SYS_mmap, 0, 4096, PROT_READ | PROT_EXEC), SECCOMP_RET_TRAP, true},
      {"making memory executable", call(SYS_mprotect, 0, 4096, PROT_EXEC), SECCOMP_RET_TRAP, true},
      {"pinning memory", call(SYS_mlock), SECCOMP_RET_ALLOW, true},
      {"exit_group", call(SYS_exit_group), SECCOMP_RET_ALLOW, false},
      {"socket", call(SYS_socket), SECCOMP_RET_TRAP, true},
      {"execve", call(SYS_execve), SECCOMP_RET_TRAP, true},
      {"ptrace", call(SYS_ptrace), SECCOMP_RET_TRAP, true},
  };
  for (const VerdictCase& c : targetVerdicts()) table.push_back(c);
  return table;
}

TEST(SandboxFilter, GivesEachCallTheSandboxsVerdict) {
  constexpr std::uint32_t self = 4242;
  const sandbox::FilterProgram program = sandbox::filterFor(self);
  for (const VerdictCase& c : verdictTable()) {
    EXPECT_EQ(run(program, forSelf(c.call, self)), c.verdict) << c.name;
  }
}

// How a child ended after its one call: the exit statuses below, or killed by a signal.
constexpr int kReturned = 0;          // the call ran (whatever it returned)
constexpr int kRefusedErrnoBase = 10;  // the call failed with 10 + EPERM or ENOSYS
constexpr int kTrapped = 77;          // SIGSYS reached the handler: the filter trapped

void onTrap(int) { ::_exit(kTrapped); }

// In a fresh child: loads the filter made out for the child's own id, as Confine does, makes
// the one call and ends. Only system calls happen between the load and the end.
int endingUnderKernel(const seccomp_data& call) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct sigaction trap {};
    trap.sa_handler = onTrap;
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    sandbox::FilterProgram program = sandbox::filterFor(self);
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::sigaction(SIGSYS, &trap, nullptr) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
      ::_exit(1);
    }
    const seccomp_data real = forSelf(call, self);
    const long result = ::syscall(real.nr, real.args[0], real.args[1], real.args[2], 0, 0, 0);
    if (result == -1 && (errno == EPERM || errno == ENOSYS)) ::_exit(kRefusedErrnoBase + errno);
    ::_exit(kReturned);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

// The ending each verdict gives: a killed process dies of SIGSYS without running a handler.
int expectedEnding(std::uint32_t verdict) {
  switch (verdict & SECCOMP_RET_ACTION_FULL) {
    case SECCOMP_RET_ALLOW: return kReturned;
    case SECCOMP_RET_ERRNO: return kRefusedErrnoBase + static_cast<int>(verdict & SECCOMP_RET_DATA);
    case SECCOMP_RET_TRAP: return kTrapped;
    case SECCOMP_RET_KILL_PROCESS: return -SIGSYS;
  }
  return -1000;
}

TEST(SandboxFilter, TheKernelGivesTheSameVerdicts) {
  for (const VerdictCase& c : verdictTable()) {
    if (!c.onKernel) continue;
    EXPECT_EQ(endingUnderKernel(c.call), expectedEnding(c.verdict)) << c.name;
  }
}

}  // namespace
