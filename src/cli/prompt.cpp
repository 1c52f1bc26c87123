// The order of the prompt's console calls, the same on every platform.
#include "cli/prompt.hpp"

#include <string>
#include <utility>

namespace cli {

base::Result<base::SecretBuffer> ReadPassphraseFrom(Console& console, std::string_view prompt) {
  if (!console.IsInteractive()) return base::Fail(std::string(kNotInteractiveMessage));
  console.Write(prompt);
  base::Result<base::SecretBuffer> line;
  if (base::Result<void> quiet = console.Quiet(); quiet) {
    line = console.ReadLine();
    console.Restore();
  } else {
    line = std::unexpected(std::move(quiet.error()));
  }
  // The typed Enter was not echoed, so the line feed ends the prompt's line either way.
  console.Write("\n");
  return line;
}

base::Result<base::SecretBuffer> promptPassphrase() { return ReadPassphrase(kPassphrasePrompt); }

}  // namespace cli
