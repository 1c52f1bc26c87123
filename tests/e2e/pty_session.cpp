#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollStep{20};

[[noreturn]] void execOrDie(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// The minimal shell of PtyOptions::jobControl: runs the program in a process group of its
// own in the foreground, and ends the way it ended.
[[noreturn]] void runAsJob(const std::vector<std::string>& argv) {
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    // Taking the foreground from a background group needs SIGTTOU out of the way.
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDERR_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    execOrDie(argv);
  }
  if (job < 0) ::_exit(127);
  ::setpgid(job, job);
  int status = 0;
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

PtySession::~PtySession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (stdoutPipe_ >= 0) ::close(stdoutPipe_);
}

bool PtySession::Start(const std::vector<std::string>& argv, const PtyOptions& options) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    const rlimit noCore{0, 0};  // a test that ends a program with SIGQUIT wants no core file
    ::setrlimit(RLIMIT_CORE, &noCore);
    // As a shell starts a foreground job: whatever the test runner ignored or blocked (a
    // background run ignores SIGINT and SIGQUIT) is back to its default.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) {
      ::signal(signal, SIG_DFL);
    }
    ::dup2(out[1], STDOUT_FILENO);
    if (options.stdinFd >= 0) ::dup2(options.stdinFd, STDIN_FILENO);
    if (options.jobControl) runAsJob(argv);
    execOrDie(argv);
  }
  ::close(out[1]);
  stdoutPipe_ = out[0];
  if (pid_ < 0) {
    failure_ = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  masterOpen_ = true;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(stdoutPipe_, F_SETFL, ::fcntl(stdoutPipe_, F_GETFL) | O_NONBLOCK);
  return true;
}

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
  pollfd fds[2] = {{masterOpen_ ? master_ : -1, masterEvents, 0}, {stdoutPipe_, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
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

bool PtySession::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || (!masterOpen_ && stdoutPipe_ < 0)) return false;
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

int PtySession::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    pump(kPollStep);
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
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

std::string DescribeStatus(int status) {
  if (status == -1) return "still running after the timeout";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace e2e
