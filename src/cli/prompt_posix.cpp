// The passphrase prompt on a POSIX terminal. Echo and canonical input are off for the read
// and come back on every path, also when a signal ends or stops the process meanwhile.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "cli/line_editor.hpp"
#include "cli/output.hpp"
#include "cli/prompt.hpp"

namespace cli {
namespace {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the process; SIGTSTP stops it and SIGCONT resumes
// it. Only signals left at their default action are taken over: one the process ignores
// cannot end it, and one it handles itself is its own business.
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t kHandledCount = std::size(kHandledSignals);

// Shared with the signal handlers, which touch nothing else.
termios gSaved;                        // the settings before the read
termios gQuiet;                        // the settings during the read
volatile sig_atomic_t gQuietActive = 0;
struct sigaction gPrevious[kHandledCount];
bool gReplaced[kHandledCount];
struct sigaction gStopAction;          // this file's SIGTSTP handler, to take it back after a stop

// Switching echo off uses TCSAFLUSH: keys typed before that were shown in clear, so they
// are dropped rather than taken into the passphrase. Restoring uses TCSANOW: it never
// waits for output to drain (a terminal paused with Ctrl-S would hang a signal handler), and
// keys typed after Enter stay for whoever reads the terminal next.
int setTerminal(int when, const termios& settings) {
  int result;
  do {
    result = ::tcsetattr(STDIN_FILENO, when, &settings);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Restores the terminal, gives the signal back its previous disposition, and delivers it.
void restoreAndRaise(int signal) {
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    if (kHandledSignals[i] == signal) (void)::sigaction(signal, &gPrevious[i], nullptr);
  }
  (void)::raise(signal);
  // The handler runs with the signal blocked; unblocking delivers it here and now.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void onEndingSignal(int signal) { restoreAndRaise(signal); }

void onStop(int signal) {
  const int savedErrno = errno;
  restoreAndRaise(signal);  // stops here until SIGCONT
  (void)::sigaction(SIGTSTP, &gStopAction, nullptr);
  if (gQuietActive) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &gQuiet);
  errno = savedErrno;
}

// Also covers a stop by SIGSTOP, which no handler sees.
void onContinue(int) {
  const int savedErrno = errno;
  if (gQuietActive) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &gQuiet);
  errno = savedErrno;
}

void installHandlers() {
  struct sigaction action {};
  // Each handler runs with all of them blocked, so a SIGCONT cannot switch echo back off
  // between a handler's restore and the end of the process.
  sigemptyset(&action.sa_mask);
  for (const int signal : kHandledSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  gStopAction = action;
  gStopAction.sa_handler = onStop;
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    const int signal = kHandledSignals[i];
    gReplaced[i] = false;
    if (::sigaction(signal, nullptr, &gPrevious[i]) != 0) continue;
    if ((gPrevious[i].sa_flags & SA_SIGINFO) != 0 || gPrevious[i].sa_handler != SIG_DFL) continue;
    action.sa_handler = signal == SIGTSTP   ? onStop
                        : signal == SIGCONT ? onContinue
                                            : onEndingSignal;
    gReplaced[i] = ::sigaction(signal, &action, nullptr) == 0;
  }
}

void restoreHandlers() {
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    if (gReplaced[i]) (void)::sigaction(kHandledSignals[i], &gPrevious[i], nullptr);
    gReplaced[i] = false;
  }
}

std::optional<std::uint8_t> terminalKey(cc_t key) {
  if (key == _POSIX_VDISABLE) return std::nullopt;
  return static_cast<std::uint8_t>(key);
}

class TerminalInput final : public ByteInput {
 public:
  ReadCount Read(std::span<std::uint8_t> into) override {
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, into.data(), into.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
  }
};

class PosixConsole final : public Console {
 public:
  bool IsInteractive() override {
    termios settings;
    return ::tcgetattr(STDIN_FILENO, &settings) == 0;
  }

  void Write(std::string_view text) override { WriteStderr(text); }

  base::Result<void> Quiet() override {
    if (::tcgetattr(STDIN_FILENO, &gSaved) != 0) return base::Fail(std::strerror(errno));
    gQuiet = gSaved;
    // ISIG stays on, so Ctrl-C still interrupts.
    gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    gQuiet.c_cc[VMIN] = 1;
    gQuiet.c_cc[VTIME] = 0;
    installHandlers();
    gQuietActive = 1;
    if (setTerminal(TCSAFLUSH, gQuiet) != 0) {
      const int error = errno;
      gQuietActive = 0;
      restoreHandlers();
      return base::Fail(std::strerror(error));
    }
    return {};
  }

  base::Result<base::SecretBuffer> ReadLine() override {
    const EditKeys keys{true, terminalKey(gSaved.c_cc[VERASE]), terminalKey(gSaved.c_cc[VEOF])};
    TerminalInput input;
    return cli::ReadLine(input, keys);
  }

  // The terminal first, then the handlers: a signal in between still finds one that
  // restores it.
  void Restore() override {
    gQuietActive = 0;
    (void)setTerminal(TCSANOW, gSaved);
    restoreHandlers();
  }
};

}  // namespace

base::Result<base::SecretBuffer> ReadPassphrase(std::string_view prompt) {
  PosixConsole console;
  return ReadPassphraseFrom(console, prompt);
}

}  // namespace cli
