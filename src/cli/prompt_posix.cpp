// The passphrase prompt on a POSIX terminal. Echo and canonical input go off before the
// prompt is written and come back on every path, also when a signal ends or stops the
// process meanwhile. The system calls stay few (ioctl on the terminal, read, poll,
// rt_sigaction, rt_sigprocmask, getpgrp, and gettid, getpid and tgkill for raise), so the
// prompt also runs where the signer has shut every other call off.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "cli/line_editor.hpp"
#include "cli/output.hpp"
#include "cli/console.hpp"
#include "cli/prompt.hpp"

namespace cli {
namespace {

// Signals whose default action ends the process and that a handler can catch, as Linux
// defines them, besides the real-time ones. The synchronous faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGABRT) are left alone: they report a broken program, not a request.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
    SIGXFSZ, SIGPROF, SIGIO,   SIGSYS,  SIGVTALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Shared with the signal handlers, which touch nothing else.
termios gSaved;                           // the settings before the read
termios gQuiet;                           // the settings during the read
volatile sig_atomic_t gReading = 0;       // a read is on: the quiet settings are wanted
volatile sig_atomic_t gTerminalQuiet = 0; // the quiet settings may be in force
struct sigaction gPrevious[NSIG];
bool gReplaced[NSIG];
struct sigaction gStopAction;             // this file's SIGTSTP handler, to take it back after a stop

// Calls `visit` with every signal taken over: those that end the process, SIGTSTP that stops
// it and SIGCONT that resumes it.
template <class Visit>
void forEachHandledSignal(Visit visit) {
  for (const int signal : kEndingSignals) visit(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
  visit(SIGTSTP);
  visit(SIGCONT);
}

int setTerminal(int when, const termios& settings) {
  int result;
  do {
    result = ::tcsetattr(STDIN_FILENO, when, &settings);
  } while (result != 0 && errno == EINTR);
  return result;
}

enum class Unread { kKeep, kDiscard };

// Puts the saved settings back if the quiet ones may be in force. TCSANOW never waits for
// output to drain (a terminal paused with Ctrl-S would hang a signal handler). When the
// prompt ends, the keys typed but not read go first: a passphrase pasted twice would
// otherwise reach the shell, shown and maybe kept in its history. A stop keeps them for the
// read that follows. SIGTTOU is blocked meanwhile: a process resumed in the background may
// then still set the terminal, instead of stopping again at the restore, forever. Safe in a
// signal handler.
void restoreTerminal(Unread unread) {
  if (gTerminalQuiet == 0) return;
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  (void)::sigprocmask(SIG_BLOCK, &ttou, &previous);
  if (unread == Unread::kDiscard) (void)::tcflush(STDIN_FILENO, TCIFLUSH);
  (void)setTerminal(TCSANOW, gSaved);
  gTerminalQuiet = 0;
  (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Switches echo off again after a stop, unless the process was resumed in the background of
// the terminal: such a job (bg, or kill %1 sending SIGTERM then SIGCONT) must not take the
// terminal from the shell that has it now, and stops at its next read until it is brought
// back. A terminal that is not the controlling one (tcgetpgrp fails with ENOTTY) has no
// foreground to leave alone, and its reads never stop the process: echo goes off at once.
void requietInForeground() {
  if (gReading == 0) return;
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  if (foreground != -1 && foreground != ::getpgrp()) return;
  gTerminalQuiet = 1;
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &gQuiet);
}

// Restores the terminal, gives the signal back its previous disposition, and delivers it.
void restoreAndRaise(int signal, Unread unread) {
  restoreTerminal(unread);
  (void)::sigaction(signal, &gPrevious[signal], nullptr);
  (void)::raise(signal);
  // The handler runs with the signal blocked; unblocking delivers it here and now.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The run ends here in every case. Process 1 of a PID namespace (a container's entrypoint,
// unshare --pid) survives its own signal at the default action, as the kernel drops it:
// it then ends with the status a death by the signal gives to a shell, and never goes back
// to reading with the terminal restored.
void onEndingSignal(int signal) {
  restoreAndRaise(signal, Unread::kDiscard);
  ::_exit(128 + signal);
}

// A signal the program already handles (the sandbox's SIGSYS) reaches its own handler once
// the terminal is given back. A handler that ends the process by raising the signal again
// finds it blocked here: unblocking lets it through while the terminal is still restored.
// A handler that lets the process go on leaves the prompt reading, with echo off again (the
// keys typed before the signal and not yet read are gone, as the run was expected to end).
void onHandledSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  restoreTerminal(Unread::kDiscard);
  const struct sigaction& earlier = gPrevious[signal];
  if ((earlier.sa_flags & SA_SIGINFO) != 0) {
    earlier.sa_sigaction(signal, info, context);
  } else {
    earlier.sa_handler(signal);
  }
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  requietInForeground();
  errno = savedErrno;
}

bool isDefault(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool isIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void onStop(int signal) {
  const int savedErrno = errno;
  restoreAndRaise(signal, Unread::kKeep);  // stops here until SIGCONT
  (void)::sigaction(SIGTSTP, &gStopAction, nullptr);
  requietInForeground();
  errno = savedErrno;
}

// Also covers a stop by SIGSTOP, which no handler sees.
void onContinue(int) {
  const int savedErrno = errno;
  requietInForeground();
  errno = savedErrno;
}

// Signals left at their default action are taken over. One the process ignores cannot end
// it. A signal that ends the process and that it handles itself keeps its handler, which
// runs after the terminal is given back (onHandledSignal); a handled stop or continue is
// the program's own business.
void installHandlers() {
  struct sigaction action {};
  // Each handler runs with every signal blocked, so a SIGCONT cannot switch echo back off
  // between a handler's restore and the end of the process.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  gStopAction = action;
  gStopAction.sa_handler = onStop;
  struct sigaction chained = action;
  chained.sa_flags |= SA_SIGINFO;
  chained.sa_sigaction = onHandledSignal;
  forEachHandledSignal([&action, &chained](int signal) {
    gReplaced[signal] = false;
    if (::sigaction(signal, nullptr, &gPrevious[signal]) != 0) return;
    const struct sigaction& previous = gPrevious[signal];
    if (isIgnored(previous)) return;
    const bool stopOrContinue = signal == SIGTSTP || signal == SIGCONT;
    if (!isDefault(previous)) {
      if (!stopOrContinue) gReplaced[signal] = ::sigaction(signal, &chained, nullptr) == 0;
      return;
    }
    action.sa_handler = signal == SIGTSTP   ? onStop
                        : signal == SIGCONT ? onContinue
                                            : onEndingSignal;
    gReplaced[signal] = ::sigaction(signal, &action, nullptr) == 0;
  });
}

void restoreHandlers() {
  forEachHandledSignal([](int signal) {
    if (gReplaced[signal]) (void)::sigaction(signal, &gPrevious[signal], nullptr);
    gReplaced[signal] = false;
  });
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
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return failure();
      // Another program left the terminal non-blocking. Waiting here leaves O_NONBLOCK as
      // it is: it belongs to the open file description that the shell and every program on
      // this terminal share, so switching it off would change their reads too.
      pollfd input{STDIN_FILENO, POLLIN, 0};
      if (::poll(&input, 1, -1) < 0 && errno != EINTR && errno != EAGAIN) return failure();
    }
  }

 private:
  static ReadCount failure() { return std::unexpected(std::string(std::strerror(errno))); }
};

class PosixConsole final : public Console {
 public:
  // Switching echo off drops the keys not yet read, so it comes before the prompt: keys
  // typed before the prompt showed are dropped, none typed after it.
  PromptOrder Order() const override { return PromptOrder::kQuietThenPrompt; }

  bool IsInteractive() override {
    termios settings;
    return ::tcgetattr(STDIN_FILENO, &settings) == 0;
  }

  void Write(std::string_view text) override { WriteStderr(text); }

  // TCSAFLUSH: keys typed before this were shown in clear, so they are dropped rather than
  // taken into the passphrase. From the background this stops the process (SIGTTOU) until
  // it is brought to the foreground, as any program that sets the terminal does.
  base::Result<void> Quiet() override {
    if (::tcgetattr(STDIN_FILENO, &gSaved) != 0) return base::Fail(std::strerror(errno));
    gQuiet = gSaved;
    // ISIG stays on, so Ctrl-C still interrupts.
    gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    gQuiet.c_cc[VMIN] = 1;
    gQuiet.c_cc[VTIME] = 0;
    installHandlers();
    gReading = 1;
    gTerminalQuiet = 1;
    if (setTerminal(TCSAFLUSH, gQuiet) != 0) {
      const int error = errno;
      gReading = 0;
      gTerminalQuiet = 0;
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
    gReading = 0;
    restoreTerminal(Unread::kDiscard);
    restoreHandlers();
  }
};

}  // namespace

std::unique_ptr<Console> TerminalConsole() { return std::make_unique<PosixConsole>(); }

}  // namespace cli
