// The passphrase prompt on a real pseudo-terminal, through prompt_driver: what is typed,
// what the terminal shows, and the terminal settings left behind on every way out.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/line_editor.hpp"
#include "programs.hpp"
#include "pty_session.hpp"

namespace {

const std::string kDriver = PROMPT_DRIVER_PATH;
using e2e::kPrompt;

// The settings a new pseudo-terminal starts with, which every run must leave behind.
termios freshSettings() {
  int master = -1;
  int slave = -1;
  termios settings{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &settings);
    ::close(slave);
    ::close(master);
  }
  return settings;
}

void expectSettingsRestored(const termios& now) {
  const termios fresh = freshSettings();
  EXPECT_NE(now.c_lflag & ECHO, 0u);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
  EXPECT_EQ(now.c_lflag, fresh.c_lflag);
  EXPECT_EQ(now.c_cc[VMIN], fresh.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], fresh.c_cc[VTIME]);
}

// Starts the driver and waits until it is reading with echo off.
void startPrompt(e2e::PtySession& session, const e2e::PtyOptions& options = {}) {
  ASSERT_TRUE(session.Start({kDriver}, options)) << session.Failure();
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
}

// Types "ok" at the waiting prompt: the driver prints its hex and exits 0, with the
// terminal as it was before.
void typeOkAndExpectItRead(e2e::PtySession& session) {
  session.Type("ok\r");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(session.Stdout(), "6f6b\n");
  expectSettingsRestored(session.Settings());
}

struct TypedCase {
  const char* name;
  std::string keys;
  int exitCode;
  std::string stdoutText;
  std::string errorLine;  // after the prompt's line feed
};

TEST(PromptOnTerminal, ReadsWhatIsTypedWithoutEcho) {
  const TypedCase cases[] = {
      {"Enter arrives as LF", "abc\r", 0, "616263\n", ""},
      {"the terminal's erase key", "ab\x7f" "c\r", 0, "6163\n", ""},
      {"backspace", "ab\b\bc\r", 0, "63\n", ""},
      {"non-ASCII arrives as UTF-8", "\xC3\xA9\r", 0, "c3a9\n", ""},
      {"erase takes a whole non-ASCII character", "a\xC3\xA9\x7f\r", 0, "61\n", ""},
      {"Enter alone", "\r", 0, "\n", ""},
      {"Ctrl-D first", "\x04", 1, "", std::string(cli::kEndOfInputMessage) + "\r\n"},
      {"Ctrl-D after erasing everything", "a\x7f\x04", 1, "", std::string(cli::kEndOfInputMessage) + "\r\n"},
      {"Ctrl-D after some bytes", "ab\x04", 0, "6162\n", ""},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::PtySession session;
    startPrompt(session);
    session.Type(c.keys);
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_EQ(session.Stdout(), c.stdoutText);
    // Nothing typed shows: the prompt, the line feed (as CR LF) and the error line only.
    EXPECT_EQ(session.Output(), kPrompt + "\r\n" + c.errorLine);
    expectSettingsRestored(session.Settings());
  }
}

TEST(PromptOnTerminal, RefusesStandardInputThatIsNoTerminal) {
  const std::string waiting = "typed elsewhere\n";
  const e2e::NonTerminalInputs inputs(waiting);
  ASSERT_GE(inputs.DevNull(), 0);
  ASSERT_GE(inputs.Pipe(), 0);

  for (const int input : {inputs.DevNull(), inputs.Pipe()}) {
    SCOPED_TRACE(input == inputs.DevNull() ? "/dev/null" : "a pipe");
    e2e::PtySession session;
    ASSERT_TRUE(session.Start({kDriver}, {.stdinFd = input})) << session.Failure();
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.Output(), std::string(cli::kNotInteractiveMessage) + "\r\n");
    EXPECT_EQ(session.Stdout(), "");
  }
  // The pipe's bytes are all still there: the refusal read nothing.
  EXPECT_EQ(inputs.Left(), waiting);
}

// Keys typed the instant the prompt shows, as a script or an auto-typer sends them, all
// arrive: echo goes off before the prompt is written, never after (which would drop them and
// leave the program waiting). A lost key shows as a run that does not end.
TEST(PromptOnTerminal, TakesKeysTypedTheMomentThePromptShows) {
  constexpr int kRuns = 200;
  for (int run = 0; run < kRuns; ++run) {
    e2e::PtySession session;
    ASSERT_TRUE(session.Start({kDriver})) << session.Failure();
    ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
    ASSERT_TRUE(session.Type("ok\r")) << session.Failure();
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": " << e2e::DescribeStatus(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    ASSERT_EQ(session.Stdout(), "6f6b\n") << "run " << run;
  }
}

// Every signal whose default action ends the process and that can be caught.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                              SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ,
                              SIGPROF, SIGIO,   SIGSYS,  SIGVTALRM, SIGPWR};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

TEST(PromptOnTerminal, RestoresTheTerminalWhenASignalEndsIt) {
  struct Case {
    std::string name;
    const char* key;  // typed at the terminal, or nullptr to send `signal` directly
    int signal;
  };
  std::vector<Case> cases = {{"Ctrl-C", "\x03", SIGINT}, {"Ctrl-\\", "\x1c", SIGQUIT}};
  for (const int signal : endingSignals()) {
    const char* name = ::sigabbrev_np(signal);  // none for the real-time signals
    cases.push_back({"signal " + std::to_string(signal) + (name != nullptr ? " SIG" : "") +
                         (name != nullptr ? name : ""),
                     nullptr, signal});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::PtySession session;
    startPrompt(session);
    session.Type("ab");
    if (c.key != nullptr) {
      session.Type(c.key);
    } else {
      ASSERT_GT(session.Pid(), 0);
      ::kill(session.Pid(), c.signal);
    }
    const int status = session.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(session.Stdout(), "");
    expectSettingsRestored(session.Settings());
  }
}

// Ctrl-Z at the prompt, then waits until the job is stopped and the shell has the terminal.
void stopAtThePrompt(e2e::PtySession& session, pid_t job) {
  session.Type("\x1a");
  ASSERT_TRUE(session.WaitForEcho(true));
  expectSettingsRestored(session.Settings());
  const auto stopped = [job] {
    const char state = e2e::ProcessState(job);
    return state == 'T' || state == 't';
  };
  for (int i = 0; i < 500 && (!stopped() || session.ForegroundGroup() == job); ++i) {
    ::usleep(10000);
  }
  ASSERT_TRUE(stopped()) << e2e::ProcessState(job);
  ASSERT_NE(session.ForegroundGroup(), job);
}

TEST(PromptOnTerminal, GivesEchoBackWhileStoppedAndTakesItAgainInTheForeground) {
  e2e::PtySession session;
  startPrompt(session, {.jobControl = true});
  const pid_t job = session.ForegroundGroup();
  stopAtThePrompt(session, job);

  // Continued in the background (bg), it leaves the terminal to the shell: echo stays on,
  // and its read stops it again.
  ::kill(-job, SIGCONT);
  EXPECT_FALSE(session.WaitForEcho(false, std::chrono::milliseconds{500}));

  session.BringJobToForeground();
  ASSERT_TRUE(session.WaitForEcho(false));
  typeOkAndExpectItRead(session);
}

// On a terminal that is not its controlling one (run under setsid, or a job of another
// terminal with its prompt here), a stop and a continue leave the prompt reading with echo
// off: nothing typed afterwards shows. Alone in its session the program is an orphaned
// group, so the stop itself is dropped; the handlers run all the same.
TEST(PromptOnTerminal, QuietsAgainAfterAStopOnATerminalNotControlling) {
  e2e::PtySession session;
  startPrompt(session, {.notControlling = true});
  ASSERT_GT(session.Pid(), 0);
  for (const int signal : {SIGTSTP, SIGCONT}) {
    ::kill(session.Pid(), signal);
    ASSERT_TRUE(e2e::WaitUntilSignalsTaken(session.Pid())) << e2e::ProcessState(session.Pid());
  }
  EXPECT_EQ(session.Settings().c_lflag & ECHO, 0u);
  typeOkAndExpectItRead(session);
  EXPECT_EQ(session.Output(), kPrompt + "\r\n");
}

// `kill %1` on a job stopped at the prompt: the shell sends SIGTERM, then SIGCONT, and the
// job resumes in the background with SIGTERM pending. It ends by that signal, at once,
// rather than stopping again when it tries to set the terminal from the background.
TEST(PromptOnTerminal, EndsWhenKilledWhileStopped) {
  e2e::PtySession session;
  startPrompt(session, {.jobControl = true});
  const pid_t job = session.ForegroundGroup();
  session.Type("ab");
  stopAtThePrompt(session, job);

  ::kill(-job, SIGTERM);
  ::kill(-job, SIGCONT);
  const int status = session.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(session.Stdout(), "");
  expectSettingsRestored(session.Settings());
}

// Another program may leave the terminal non-blocking; the prompt still waits for the keys,
// and the flag, shared with every program on the terminal, stays as it was.
TEST(PromptOnTerminal, WaitsOnATerminalLeftNonBlocking) {
  e2e::PtySession session;
  ASSERT_TRUE(session.Start({kDriver}, {.nonBlocking = true})) << session.Failure();
  const int flags = session.TerminalFlags();
  ASSERT_NE(flags & O_NONBLOCK, 0);
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  // Typed only once the prompt sleeps, so its read has found nothing there first.
  for (int i = 0; i < 500 && e2e::ProcessState(session.Pid()) != 'S'; ++i) ::usleep(10000);
  ASSERT_EQ(e2e::ProcessState(session.Pid()), 'S') << "the prompt never went to sleep in its read";
  typeOkAndExpectItRead(session);
  EXPECT_EQ(session.Output(), kPrompt + "\r\n");
  EXPECT_EQ(session.TerminalFlags(), flags);
}

// A passphrase pasted twice: the run takes the first line, and the second, typed after
// Enter and never read, is dropped with the prompt's end rather than left for whoever reads
// the terminal next (here a shell's read; in life the shell, which would show it and keep
// it in its history).
TEST(PromptOnTerminal, LeavesNothingTypedAfterEnterForTheNextReader) {
  e2e::PtySession session;
  const std::string script =
      R"("$0"; IFS= read -r -t 2 next; printf 'the next reader got [%s]\n' "$next")";
  ASSERT_TRUE(session.Start({"/bin/bash", "-c", script, kDriver})) << session.Failure();
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
  session.Type("secret\rsecret\r");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(session.Stdout(), "736563726574\nthe next reader got []\n");
  EXPECT_EQ(session.Output(), kPrompt + "\r\n");
  expectSettingsRestored(session.Settings());
}

// The pid of `parent`'s one child, once it has one; -1 when it has none within the timeout.
pid_t onlyChild(pid_t parent) {
  const std::string path =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  for (int i = 0; i < 500; ++i, ::usleep(10000)) {
    std::ifstream children(path);
    pid_t child = -1;
    if (children >> child) return child;
  }
  return -1;
}

// True once `pid` has ended (gone, or a zombie not yet reaped).
bool ends(pid_t pid) {
  for (int i = 0; i < 500; ++i, ::usleep(10000)) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    if (e2e::ProcessState(pid) == 'Z') return true;
  }
  return false;
}

// As process 1 of a PID namespace (a container's entrypoint, unshare --pid), a signal the
// prompt's handler raises again at the default action is dropped by the kernel. The run
// still ends, with the status a death by that signal gives, and never reads on: echo is
// back on by then, so what was typed next would show and unlock the wallet.
TEST(PromptOnTerminal, EndsAsProcessOneOfAPidNamespace) {
  std::vector<std::string> unshare = {"/usr/bin/unshare"};
  if (::geteuid() != 0) unshare.push_back("--map-root-user");  // a user namespace of its own
  unshare.insert(unshare.end(), {"--pid", "--fork"});
  std::string probe;
  for (const std::string& word : unshare) probe += word + " ";
  if (std::system((probe + "true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "no new PID namespace can be made here (" << probe
                 << "fails: unshare missing, or user namespaces are off for this user)";
  }
  unshare.push_back(kDriver);

  struct Case {
    const char* name;
    const char* key;  // typed at the terminal, or nullptr to send `signal` to process 1
    int signal;
  };
  for (const Case& c : {Case{"Ctrl-C", "\x03", SIGINT}, Case{"SIGTERM", nullptr, SIGTERM}}) {
    SCOPED_TRACE(c.name);
    e2e::PtySession session;
    ASSERT_TRUE(session.Start(unshare)) << session.Failure();
    ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
    ASSERT_TRUE(session.WaitForEcho(false));
    const pid_t processOne = onlyChild(session.Pid());
    ASSERT_GT(processOne, 0) << "unshare started no process";
    session.Type("ab");
    if (c.key != nullptr) {
      session.Type(c.key);
    } else {
      ::kill(processOne, c.signal);
    }
    EXPECT_TRUE(ends(processOne)) << "process 1 went on after the signal";
    const int status = session.Wait();
    const bool signalled = WIFSIGNALED(status) && WTERMSIG(status) == c.signal;
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal;
    EXPECT_TRUE(signalled || exited) << e2e::DescribeStatus(status);
    EXPECT_EQ(session.Stdout(), "");
    expectSettingsRestored(session.Settings());
  }
}

}  // namespace
