#include "run_process.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string tempPath(const char* tag) {
  return "/tmp/e2e_" + std::to_string(::getpid()) + "_" + tag;
}

// Waits for the child and returns its wait status; with a timeout, a child still running at
// the deadline is killed and `timedOut` set. A child that cannot be waited for reads as
// ended by a signal, never as a success.
int waitFor(pid_t pid, std::chrono::milliseconds timeout, bool& timedOut) {
  const bool limited = timeout.count() != 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls with a growing pause: a quick program is collected within a millisecond or so.
  std::chrono::microseconds pause{200};
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, limited ? WNOHANG : 0);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (!limited || done < 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds{10});
  }
}

}  // namespace

std::string FromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

bool UnderRunner() { return !FromEnv("E2E_RUNNER").empty(); }

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<std::string> command;
  if (UnderRunner()) command.push_back(FromEnv("E2E_RUNNER"));
  command.insert(command.end(), argv.begin(), argv.end());

  const std::string outPath = options.stdoutPath.empty() ? tempPath("out") : options.stdoutPath;
  const std::string errPath = options.stderrPath.empty() ? tempPath("err") : options.stderrPath;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(options.stdinPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    std::vector<char*> args;
    for (auto& a : command) args.push_back(a.data());
    args.push_back(nullptr);
    // The first word is looked up like a shell would; argv[0] stays as given.
    ::execvp(command[0].c_str(), args.data());
    ::_exit(127);
  }
  RunResult result;
  for (const auto& word : command) result.command += (result.command.empty() ? "" : " ") + word;
  const int status = waitFor(pid, options.timeout, result.timedOut);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.stdoutPath.empty()) {
    result.out = slurp(outPath);
    ::unlink(outPath.c_str());
  }
  if (options.stderrPath.empty()) {
    result.err = slurp(errPath);
    ::unlink(errPath.c_str());
  }
  return result;
}

}  // namespace e2e
