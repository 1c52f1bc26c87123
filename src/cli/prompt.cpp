// The order of the prompt's console calls, over the terminal or any other console; where the
// prompt goes is the console's choice.
#include "cli/console.hpp"
#include "cli/prompt.hpp"

#include <memory>
#include <string>
#include <utility>

namespace cli {
namespace {

// Puts the console back when it goes out of scope: after the read, and also when a memory
// failure outside the line's own growth unwinds through it.
struct RestoreWhenDone {
  Console& console;
  ~RestoreWhenDone() { console.Restore(); }
};

// Reads with echo off and puts the console back. The typed Enter was not echoed, so the
// line feed ends the prompt's line.
base::Result<base::SecretBuffer> readQuietLine(Console& console,
                                               const std::function<void()>& whenReading) {
  base::Result<base::SecretBuffer> line = [&] {
    const RestoreWhenDone restore{console};
    if (whenReading) whenReading();
    return console.ReadLine();
  }();
  console.Write("\n");
  return line;
}

}  // namespace

base::Result<base::SecretBuffer> ReadPassphraseFrom(Console& console, std::string_view prompt,
                                                    const std::function<void()>& whenReading) {
  if (!console.IsInteractive()) return base::Fail(std::string(kNotInteractiveMessage));
  if (console.Order() == PromptOrder::kQuietThenPrompt) {
    // A console that cannot switch echo off never shows a prompt to answer.
    if (base::Result<void> quiet = console.Quiet(); !quiet) return std::unexpected(quiet.error());
    console.Write(prompt);
    return readQuietLine(console, whenReading);
  }
  console.Write(prompt);
  if (base::Result<void> quiet = console.Quiet(); !quiet) {
    console.Write("\n");
    return std::unexpected(quiet.error());
  }
  return readQuietLine(console, whenReading);
}

base::Result<base::SecretBuffer> ReadPassphrase(std::string_view prompt,
                                                const std::function<void()>& whenReading) {
  const std::unique_ptr<Console> console = TerminalConsole();
  return ReadPassphraseFrom(*console, prompt, whenReading);
}

}  // namespace cli
