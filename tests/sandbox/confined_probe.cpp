// Enters the sandbox as challenge-signer does, then tries the one thing its argument names
// and writes "survived" to standard output if the process is still there. A refused call
// ends it with the sandbox's line on standard error and exit status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "sandbox/sandbox.hpp"

namespace {

void say(std::string_view text) { (void)!::write(STDOUT_FILENO, text.data(), text.size()); }

constexpr std::string_view kEarlierHandler = "send itself SIGSYS past an earlier handler";

// A SIGSYS handler the program had before it entered the sandbox.
void onEarlierSigsys(int) {
  say("earlier handler\n");
  ::_exit(3);
}

// Returns what the attempt reported when the process survived it.
std::string attempt(std::string_view action, int openedBefore, pid_t parent) {
  if (action == "nothing") return "";
  if (action == "open") {
    const int fd = ::open("/etc/hostname", O_RDONLY);
    return fd < 0 ? std::string("open: ") + std::strerror(errno) : "open: succeeded";
  }
  if (action == "socket") (void)::socket(AF_INET, SOCK_STREAM, 0);
  if (action == "execve") {
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    (void)::execv(argv[0], argv);
  }
  if (action == "fork" && ::fork() == 0) ::_exit(0);
  if (action == "read an earlier file") {
    char byte;
    (void)!::read(openedBefore, &byte, 1);
  }
  if (action == "signal the parent") (void)::kill(parent, 0);
  if (action == "executable memory") {
    (void)::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (action == "type into the terminal") {
    const char key = 'x';
    (void)::ioctl(STDIN_FILENO, TIOCSTI, &key);
  }
  if (action == "send itself SIGSYS" || action == kEarlierHandler) {
    (void)::kill(::getpid(), SIGSYS);
  }
  if (action == "thread") {
    int result = 0;
    std::thread worker([&result] { result = 42; });
    worker.join();
    return "thread: " + std::to_string(result);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int openedBefore = ::open("/proc/self/status", O_RDONLY);
  const pid_t parent = ::getppid();
  if (argv[1] == kEarlierHandler) (void)::signal(SIGSYS, onEarlierSigsys);
  if (auto confined = sandbox::Confine(); !confined) {
    const std::string line = confined.error().message + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    return 2;
  }
  const std::string reported = attempt(argv[1], openedBefore, parent);
  say(reported.empty() ? "survived\n" : reported + "\nsurvived\n");
  return 0;
}
