// A program run on a pseudo-terminal of its own, as a person at a terminal runs it: keys are
// typed into the terminal and what the program writes there is read back. Standard output
// goes to a pipe instead, so the proof or result is kept apart from prompts and echo.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct PtyOptions {
  // Another descriptor for standard input (a pipe, /dev/null); the terminal stays the
  // controlling terminal and standard error.
  int stdinFd = -1;
  // Runs the program as a job of its own under a minimal shell, so a Ctrl-Z typed at the
  // terminal stops it (a session leader's own group would ignore it). As an interactive
  // shell does, it takes the terminal's foreground back when the job stops, and gives it to
  // the job again on BringJobToForeground.
  bool jobControl = false;
  // Sets O_NONBLOCK on the terminal's open file description, which the program's standard
  // streams share, as another program may leave it; TerminalFlags reads it back.
  bool nonBlocking = false;
  // Makes the terminal standard input and error but not the controlling terminal: the
  // program runs in a session of its own that has none (as under setsid), so the terminal
  // knows no foreground group for it.
  bool notControlling = false;
};

class PtySession {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10000};
  // How long the terminal stays unchanged, showing something other than what a wait expects,
  // before the wait fails: the program is then waiting itself, for input that a test
  // expecting other text will never type.
  static constexpr std::chrono::milliseconds kSettle{1500};

  PtySession() = default;
  ~PtySession();  // kills and reaps a program still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts argv[0] with the arguments that follow; false (see Failure) when it cannot.
  bool Start(const std::vector<std::string>& argv, const PtyOptions& options = {});

  // Types `keys` as fast as the program takes them: the terminal holds only a few KiB of
  // unread input, so a long text goes in as the program reads, while what it writes is
  // collected. False (see Failure) when the keys are not all taken within the timeout.
  bool Type(std::string_view keys, std::chrono::milliseconds timeout = kTimeout);

  // Waits until the terminal output holds `text`, which begins a line. Fails (see Failure,
  // which shows `text` and what the terminal shows instead) as soon as the program has ended,
  // or the output has settled on a line that `text` cannot continue: never at the timeout
  // unless the program keeps writing. Wine's control sequences do not count as text.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = kTimeout);

  // Waits until the terminal's echo flag is `on`.
  bool WaitForEcho(bool on, std::chrono::milliseconds timeout = kTimeout);

  // The terminal's current settings.
  termios Settings() const;

  // The terminal's foreground process group: the program, or its job under jobControl.
  pid_t ForegroundGroup() const;

  // The process started on the terminal.
  pid_t Pid() const { return pid_; }

  // Under jobControl: as `fg` does, makes the stopped job the foreground and continues it.
  void BringJobToForeground() const;

  // The file status flags (F_GETFL) of the terminal as the program's standard input has it;
  // -1 unless started with nonBlocking.
  int TerminalFlags() const;

  // Reads everything until the program has ended and returns its wait status; -1 when it
  // has not ended within the timeout (it is then killed).
  int Wait(std::chrono::milliseconds timeout = kTimeout);

  const std::string& Output() const { return output_; }  // terminal output, CR LF line ends
  const std::string& Stdout() const { return stdout_; }
  const std::string& Failure() const { return failure_; }

 private:
  // Moves what is ready on the terminal and the pipe into the buffers; waits up to `wait`,
  // or less once the terminal takes input again when `untilWritable`.
  void pump(std::chrono::milliseconds wait, bool untilWritable = false);
  void drainTerminal();  // reads what the non-blocking master holds now

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open under nonBlocking, so the flags can be read back
  int stdoutPipe_ = -1;
  bool masterOpen_ = false;
  std::string output_;
  std::string stdout_;
  std::string failure_;
};

// What a person reads of terminal output: the text without control sequences (ESC [ ... final
// byte, ESC ] ... BEL or ESC \, ESC and one byte) and carriage returns.
std::string Readable(std::string_view text);

// Whether `wanted` can still begin at one of the last line starts of `shown` (as many as
// `wanted` has lines), so that more output could complete it. Both are text as a person reads
// it, without control sequences or carriage returns.
bool MayStillShow(std::string_view shown, std::string_view wanted);

// "exit N", "signal N" or "stopped" for a wait status, for test messages.
std::string DescribeStatus(int status);

// `text` as the terminal shows what a program writes: every line feed as CR LF.
std::string OnTerminal(std::string_view text);

// The process state letter from /proc: 'T' when stopped, 't' when stopped under a tracer,
// 'S' when waiting, '?' when it cannot be read.
char ProcessState(pid_t pid);

// Waits until `pid` has no signal pending and sleeps again, so signals sent to it have been
// taken and their handlers have run; false when that does not happen within the timeout.
bool WaitUntilSignalsTaken(pid_t pid, std::chrono::milliseconds timeout = PtySession::kTimeout);

// Standard inputs that are no terminal, for refusals: /dev/null, and a pipe that holds
// `waiting` with its writing end closed. Left() tells what the pipe still holds, so a test
// shows that the refusal read nothing.
class NonTerminalInputs {
 public:
  explicit NonTerminalInputs(std::string_view waiting);
  ~NonTerminalInputs();
  NonTerminalInputs(const NonTerminalInputs&) = delete;
  NonTerminalInputs& operator=(const NonTerminalInputs&) = delete;

  int DevNull() const { return devNull_; }
  int Pipe() const { return pipeRead_; }
  std::string Left() const;

 private:
  int devNull_ = -1;
  int pipeRead_ = -1;
};

}  // namespace e2e
