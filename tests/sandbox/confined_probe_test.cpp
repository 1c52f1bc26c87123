// What the sandbox leaves a process: each attempt runs in a fresh child (the probe) that
// has entered the same sandbox as challenge-signer.
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <string>

#include "run_process.hpp"

namespace {

std::string refusedLine(long call) {
  return "system call " + std::to_string(call) + " refused by the sandbox\n";
}

TEST(ConfinedProcess, RefusesWhatTheSignerNeverDoes) {
  struct Case {
    const char* action;
    long call;  // the system call that is refused
  };
  const Case cases[] = {
      {"socket", SYS_socket},
      {"execve", SYS_execve},
      {"fork", SYS_clone},  // a clone without the thread flags
      {"read an earlier file", SYS_read},
      {"signal the parent", SYS_kill},
      {"executable memory", SYS_mmap},
      {"type into the terminal", SYS_ioctl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const e2e::RunResult r = e2e::Run({CONFINED_PROBE_PATH, c.action});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refusedLine(c.call));
  }
}

// Opening fails with an error instead of ending the process: the C library's processor
// count tries /sys and /proc before it falls back to sched_getaffinity.
TEST(ConfinedProcess, OpeningFailsWithPermissionRefused) {
  const e2e::RunResult r = e2e::Run({CONFINED_PROBE_PATH, "open"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "open: Operation not permitted\nsurvived\n");
  EXPECT_EQ(r.err, "");
}

// Only the filter's SIGSYS gets the sandbox's line; one sent by a process (here itself) has
// its default action and ends the process by the signal.
TEST(ConfinedProcess, ASigsysNotFromTheFilterKeepsItsDefaultAction) {
  const e2e::RunResult r = e2e::Run({CONFINED_PROBE_PATH, "send itself SIGSYS"});
  EXPECT_EQ(r.exitCode, -1);  // ended by a signal
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// A SIGSYS handler set up before the sandbox (the prompt's, which gives the terminal back)
// still gets a SIGSYS the filter did not send.
TEST(ConfinedProcess, ASigsysNotFromTheFilterReachesAnEarlierHandler) {
  const e2e::RunResult r =
      e2e::Run({CONFINED_PROBE_PATH, "send itself SIGSYS past an earlier handler"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "earlier handler\n");
  EXPECT_EQ(r.err, "");
}

TEST(ConfinedProcess, KeepsWhatTheSignerNeeds) {
  for (const char* action : {"nothing", "thread"}) {
    SCOPED_TRACE(action);
    const e2e::RunResult r = e2e::Run({CONFINED_PROBE_PATH, action});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(action) == "thread" ? "thread: 42\nsurvived\n" : "survived\n");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
