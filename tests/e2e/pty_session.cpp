/*
 * Runs a program on a new pseudo-terminal with standard output on a separate pipe, and lets a test
 * type, wait for output and collect the exit status. Start comes first: it opens the descriptors
 * and forks. Afterwards Type, the waits and Wait all advance through pump, which moves terminal
 * and pipe bytes into two buffers, so the program is not blocked by unread output while a test
 * waits. The session owns its descriptors and an unreaped child. The free functions turn raw
 * output, wait statuses and /proc entries into something a test can compare.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <cstring>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollStep{20};

// Runs in a forked child only. The pointers borrow from argv, which must hold at least a program
// path, since execv searches no PATH. _exit skips the exit handlers and buffered streams copied
// from the parent; 127 is the shell's code for a command that could not run.
[[noreturn]] void execOrDie(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// Set before the SIGUSR1 handler is installed, so the handler never sees -1.
pid_t gJob = -1;  // in the minimal shell: the job it runs

// The minimal shell's `fg`: gives the job the foreground and continues it.
void onForegroundRequest(int) {
  ::tcsetpgrp(STDERR_FILENO, gJob);
  ::kill(-gJob, SIGCONT);
}

// The minimal shell of PtyOptions::jobControl: runs the program in a process group of its
// own in the foreground, takes the foreground back when it stops, and ends the way it ended.
[[noreturn]] void runAsJob(const std::vector<std::string>& argv) {
  // Setting the foreground from a background group needs SIGTTOU out of the way.
  ::signal(SIGTTOU, SIG_IGN);
  // Parent and child both call setpgid, so the group exists whichever runs first. The child
  // inherits the ignored SIGTTOU for its own tcsetpgrp, then restores the default, because an
  // ignored signal would stay ignored across exec.
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDERR_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    execOrDie(argv);
  }
  if (job < 0) ::_exit(127);
  ::setpgid(job, job);
  gJob = job;
  struct sigaction request {};
  request.sa_handler = onForegroundRequest;
  request.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &request, nullptr);
  int status = 0;
  for (;;) {
    // WUNTRACED also reports stops. After a stop the shell retakes the foreground and waits again;
    // only an exit or a fatal signal leaves the loop.
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(127);
    }
    if (!WIFSTOPPED(status)) break;
    ::tcsetpgrp(STDERR_FILENO, ::getpgrp());
  }
  // The session waits on this shell, not on the job, so the shell repeats the job's end: a job
  // killed by signal 2 makes the shell die of signal 2, and exit code 3 is passed on as 3.
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

PtySession::~PtySession() {
  // Wait sets pid_ to -1 after reaping, so a process id the system may have reused is never
  // signalled here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (stdoutPipe_ >= 0) ::close(stdoutPipe_);
}

bool PtySession::Start(const std::vector<std::string>& argv, const PtyOptions& options) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // stdoutPipe_ is not assigned yet, so the destructor could not close the pipe ends if this
  // fails; they are closed here.
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    failure_ = std::string("openpty: ") + std::strerror(errno);
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  // Done before the fork: the flag belongs to the open file description, which the child's
  // duplicated descriptors share. The master has a description of its own and gets the flag
  // separately below.
  if (options.nonBlocking) ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(master_);
    if (options.notControlling) {
      ::setsid();  // a session of its own that never takes the terminal as its controlling one
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDERR_FILENO);
      ::close(slave_);
    } else {
      ::login_tty(slave_);  // a session of its own with the terminal as controlling terminal
    }
    const rlimit noCore{0, 0};  // a test that ends a program with SIGQUIT wants no core file
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Every signal at its default action and none blocked, whatever the test runner ignored
    // or blocked (a background run ignores SIGINT and SIGQUIT).
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // exec resets caught signals but keeps ignored ones, hence the explicit reset. SIGKILL and
    // SIGSTOP cannot be changed.
    for (int signal = 1; signal < NSIG; ++signal) {
      if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    ::dup2(out[1], STDOUT_FILENO);
    // Must follow the terminal setup, which puts the terminal on standard input. The duplicate
    // lacks the close-on-exec flag, so it survives exec.
    if (options.stdinFd >= 0) ::dup2(options.stdinFd, STDIN_FILENO);
    if (options.jobControl) runAsJob(argv);
    execOrDie(argv);
  }
  ::close(out[1]);
  stdoutPipe_ = out[0];
  if (!options.nonBlocking) {
    ::close(slave_);  // the master reads EIO once the program's side is closed
    slave_ = -1;
  }
  if (pid_ < 0) {
    failure_ = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  masterOpen_ = true;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(stdoutPipe_, F_SETFL, ::fcntl(stdoutPipe_, F_GETFL) | O_NONBLOCK);
  return true;
}

// A write may take only part of the keys, so the rest is retried. Pumping between attempts keeps
// collecting output; otherwise a program blocked on writing would stop reading. The deadline is
// checked only when a write takes nothing.
bool PtySession::Type(std::string_view keys, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!keys.empty()) {
    const ssize_t wrote = ::write(master_, keys.data(), keys.size());
    if (wrote > 0) {
      keys.remove_prefix(static_cast<std::size_t>(wrote));
      continue;
    }
    if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
      failure_ = std::string("typing: ") + std::strerror(errno);
      return false;
    }
    if (Clock::now() >= deadline) {
      failure_ = "typing: " + std::to_string(keys.size()) + " bytes not taken within the timeout";
      return false;
    }
    pump(kPollStep, true);
  }
  return true;
}

void PtySession::pump(std::chrono::milliseconds wait, bool untilWritable) {
  const short masterEvents = static_cast<short>(POLLIN | (untilWritable ? POLLOUT : 0));
  // poll skips negative descriptors, so a closed side is left out. With both closed it still
  // sleeps for the wait, which keeps the callers' loops from spinning.
  pollfd fds[2] = {{masterOpen_ ? master_ : -1, masterEvents, 0}, {stdoutPipe_, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  // POLLOUT alone means there is nothing to read. A hang-up or error still leads to a read, which
  // is how the end is noticed. Each call reads at most 4096 bytes per side; the rest waits for the
  // next call.
  if ((fds[0].revents & ~POLLOUT) != 0) {
    const ssize_t got = ::read(master_, buffer, sizeof(buffer));
    if (got > 0) {
      output_.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EAGAIN) {
      masterOpen_ = false;  // EIO once no process holds the terminal open
    }
  }
  if (fds[1].revents != 0) {
    const ssize_t got = ::read(stdoutPipe_, buffer, sizeof(buffer));
    if (got > 0) {
      stdout_.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EAGAIN) {
      ::close(stdoutPipe_);
      stdoutPipe_ = -1;
    }
  }
}

// Relies on the master being non-blocking: the loop ends when a read finds nothing more.
void PtySession::drainTerminal() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof(buffer));
    if (got <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string Readable(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c != '\x1b' || i + 1 >= text.size()) {
      plain += c;
      continue;
    }
    const char kind = text[++i];
    // For ESC [ 1 m Hi, the loop stops before m, the increment steps onto it, and the outer loop
    // goes on at H, giving "Hi".
    if (kind == '[') {
      while (i + 1 < text.size() && !(text[i + 1] >= '@' && text[i + 1] <= '~')) ++i;
      ++i;  // the final byte
    } else if (kind == ']') {
      const std::size_t bell = text.find('\a', i);
      const std::size_t terminator = text.find("\x1b\\", i);
      const std::size_t last =
          std::min(bell, terminator == std::string_view::npos ? terminator : terminator + 1);
      i = last == std::string_view::npos ? text.size() : last;
    }
  }
  return plain;
}

// Walks back from the last line, trying one start per line of `wanted`. With "Local wallet"
// wanted, "notice\nLocal wal" ends in the line "Local wal", a prefix, so true; "Other prompt: "
// has no match at its only start, so false. Output that is empty or ends in a line feed leaves an
// empty last line, which anything can continue.
bool MayStillShow(std::string_view shown, std::string_view wanted) {
  std::size_t starts = static_cast<std::size_t>(std::count(wanted.begin(), wanted.end(), '\n')) + 1;
  std::size_t end = shown.size();
  for (;;) {
    const std::size_t newline = end == 0 ? std::string::npos : shown.rfind('\n', end - 1);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    const std::string_view line = shown.substr(start);
    if (wanted.starts_with(line) || line.starts_with(wanted)) return true;
    if (--starts == 0 || start == 0) return false;
    end = newline;
  }
}

bool PtySession::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto changed = Clock::now();
  std::size_t seen = output_.size();
  const auto fail = [&](const char* why) {
    failure_ = std::string("waited for \"") + std::string(text) + "\" at the start of a line; " +
               why + "; the terminal shows:\n" + output_;
    return false;
  };
  // Searches the raw output since Start, so text shown before the call counts. The search precedes
  // the check for the program's end, so text in its last output still succeeds.
  while (output_.find(text) == std::string::npos) {
    if (!masterOpen_ && stdoutPipe_ < 0) return fail("the program has ended");
    if (output_.size() != seen) {
      seen = output_.size();
      changed = Clock::now();
    } else if (Clock::now() - changed >= kSettle && !MayStillShow(Readable(output_), Readable(text))) {
      return fail("the output settled on other text");
    }
    if (Clock::now() >= deadline) return fail("not within the timeout");
    pump(kPollStep);
  }
  return true;
}

bool PtySession::WaitForEcho(bool on, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (((Settings().c_lflag & ECHO) != 0) != on) {
    if (Clock::now() >= deadline) return false;
    pump(kPollStep);
  }
  return true;
}

termios PtySession::Settings() const {
  termios settings{};
  ::tcgetattr(master_, &settings);
  return settings;
}

pid_t PtySession::ForegroundGroup() const { return ::tcgetpgrp(master_); }

// The signal goes to the minimal shell, whose handler passes the foreground on. Without jobControl
// it would reach the program itself, where SIGUSR1 kills by default.
void PtySession::BringJobToForeground() const { ::kill(pid_, SIGUSR1); }

int PtySession::TerminalFlags() const { return slave_ >= 0 ? ::fcntl(slave_, F_GETFL) : -1; }

// Returns a status only when the process is reaped and both outputs are closed, so no late output
// is lost. If another process keeps the pipe open, the result is -1 even though the program has
// ended.
int PtySession::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    pump(kPollStep);
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    // The slave kept open here never lets the master read EIO: once the program has ended,
    // what it wrote is all in the master already.
    if (pid_ < 0 && slave_ >= 0 && masterOpen_) {
      drainTerminal();
      masterOpen_ = false;
    }
    if (pid_ < 0 && !masterOpen_ && stdoutPipe_ < 0) return status;
    if (Clock::now() >= deadline) {
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
      return -1;
    }
  }
}

std::string OnTerminal(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

std::string DescribeStatus(int status) {
  if (status == -1) return "still running after the timeout";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself contain one, so the last one counts: "42 (a) b) S 1" gives
  // S, two characters on.
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool WaitUntilSignalsTaken(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto noneLeft = [pid] {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (std::string line; std::getline(status, line);) {
      // "SigPnd:\t0000000000000000": signals sent to the thread; ShdPnd: to the process.
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
        // The mask starts after the 7-character label and blanks. Any digit other than 0 means a
        // pending signal: 0000000000004000 has bit 14 set, which is signal 15.
        pending = pending || line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) !=
                                 std::string::npos;
      }
    }
    return !pending && ProcessState(pid) == 'S';
  };
  while (!noneLeft()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// Nothing reads the pipe yet, so `waiting` must fit in its capacity or the write blocks.
NonTerminalInputs::NonTerminalInputs(std::string_view waiting) {
  devNull_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pipeRead_ = fds[0];
  if (::write(fds[1], waiting.data(), waiting.size()) != static_cast<ssize_t>(waiting.size())) {
    ::close(pipeRead_);
    pipeRead_ = -1;
  }
  ::close(fds[1]);
}

NonTerminalInputs::~NonTerminalInputs() {
  if (devNull_ >= 0) ::close(devNull_);
  if (pipeRead_ >= 0) ::close(pipeRead_);
}

// Consumes what it returns, at most 64 bytes. The writing end is closed, so an empty pipe gives an
// empty string at once instead of blocking.
std::string NonTerminalInputs::Left() const {
  std::string left(64, '\0');
  const ssize_t got = ::read(pipeRead_, left.data(), left.size());
  left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return left;
}

}  // namespace e2e
