// The guided run: a holder who double-clicked the signer, with no arguments, is asked for the
// two files in its console window (a file dragged into the window types its path there), and
// the run then goes on exactly as with -wallet and -challenge. Every other start is untouched.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/double_click.hpp"
#include "cli/flags.hpp"

namespace cli {

// The guided run's own texts, on standard error; no other start shows them.
inline constexpr std::string_view kGuidedIntro =
    "This program proves to the pool that the wallet is yours. It needs two files: your "
    "wallet file and the challenge file you downloaded from the pool.\n";
inline constexpr std::string_view kAskWalletFile =
    "Wallet file (drag the file into this window and press Enter): ";
inline constexpr std::string_view kAskChallengeFile =
    "Challenge file (drag the file into this window and press Enter): ";
inline constexpr std::string_view kGuidedProofLine =
    "The line above is your proof: copy it and hand it back to the pool.\n";

// A path line longer than Windows allows a path to be names no file: what is typed past it
// is read and dropped, so the line still ends where the holder pressed Enter.
inline constexpr std::size_t kMaxPathLineUnits = 32768;

// The console the guided questions go through; the Windows file passes the real console
// window, tests a fake.
class GuidedConsole {
 public:
  virtual ~GuidedConsole() = default;
  // Writes to standard error; failures are ignored.
  virtual void Write(std::string_view text) = 0;
  // One line typed with echo on, as UTF-8 with its line end; nothing when no line came: end
  // of input, Ctrl-C or Ctrl-Break, a closed window, a failed read.
  virtual std::optional<std::string> ReadAnswer() = 0;
};

// Signs with the two paths as `-wallet W -challenge C` does and returns the exit status.
using SignWithPaths =
    std::function<int(const std::string& walletPath, const std::string& challengePath)>;

// A guided start: a double-click (StartedByDoubleClick) with nothing after the program name.
// A double-click with arguments (a shortcut, a file dropped on the program) runs as given.
bool IsGuidedStart(const LaunchFacts& facts, std::span<const std::string> arguments);

// The path in a typed line: what comes before a Ctrl-Z (the console's end of input), without
// the surrounding spaces, tabs, CR and LF, and without one pair of enclosing double quotes
// (Explorer quotes a dragged path that holds spaces). A lone quote stays. Empty means no
// answer.
std::string PathFromLine(std::string_view line);

// The guided run over `console`: the introduction, the two questions, then `sign`. No
// answer ends the run as a missing option does (the usage text, kExitUsage); a proof is
// followed by the line that says what to do with it. Returns the exit status.
int RunGuided(GuidedConsole& console, const FlagSet& flags, const SignWithPaths& sign);

// The real console when this process's start is guided (`arguments` are those after the
// program name); otherwise nothing. Never guided outside Windows.
std::unique_ptr<GuidedConsole> GuidedConsoleFor(std::span<const std::string> arguments);

}  // namespace cli
