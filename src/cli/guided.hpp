// The guided run: a holder whose start gave the signer a console window of its own (a
// double-click, a browser's download list, an archive tool) is asked for the two files in
// that window, or has dropped them on the program, and the run then goes on as with -wallet
// and -challenge. Every start from an existing console is untouched.
//
// The window's rules, which the code below keeps:
// - Texts wrap at the window's width, at spaces (78 columns where the width is unknown).
// - Each answer is checked as it is given and asked again when it names the wrong file.
// - Each fixed message has one hint, from the one table (src/cmd/challenge-signer/hints.hpp,
//   handed in as GuidedSteps::hint) that the documents' troubleshooting sections mirror.
// - The proof is set off by marker lines, put on the clipboard, and cannot be lost to a key.
// - Nothing secret reaches the window, the clipboard or a file; the proof is public.
// - The command line's streams and texts are never touched by any of it: the proof line,
//   the notice, the prompt and the error line are the command line's own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/instant.hpp"
#include "cli/double_click.hpp"
#include "cli/flags.hpp"
#include "signer/file_facts.hpp"

namespace cli {

// ---- Texts -------------------------------------------------------------------------------
// The guided run's own texts, on standard error; no other start shows them. "%s" stands for
// a path, a file's name or an address.
inline constexpr std::string_view kGuidedIntro =
    "This program proves to the pool that the wallet is yours. It needs two files: your "
    "wallet file and the challenge file you downloaded from the pool.\n";
inline constexpr std::string_view kAskWalletFile =
    "Wallet file (drag the file into this window and press Enter): ";
inline constexpr std::string_view kAskChallengeFile =
    "Challenge file (drag the file into this window and press Enter): ";
inline constexpr std::string_view kDroppedWallet = "Wallet file: %s\n";
inline constexpr std::string_view kDroppedChallenge = "Challenge file: %s\n";
inline constexpr std::string_view kDroppedNeither =
    "The file %s is neither a wallet file nor a challenge file.\n";
// What is wrong with an answer, then which file is wanted, on one line.
inline constexpr std::string_view kAnswerUnreadable = "That file cannot be read (%s); ";
inline constexpr std::string_view kAnswerIsWallet = "That is a wallet file; ";
inline constexpr std::string_view kAnswerIsChallenge = "That is a challenge file; ";
inline constexpr std::string_view kAnswerIsNeither =
    "That is neither a wallet file nor a challenge file; ";
inline constexpr std::string_view kWantWallet = "the wallet file is wanted.\n";
inline constexpr std::string_view kWantChallenge = "the challenge file is wanted.\n";
inline constexpr std::string_view kExpiresAt =
    "The challenge expires at %s (this computer's time), %s from now.\n";
inline constexpr std::string_view kLessThanAMinute = "less than a minute";
inline constexpr std::string_view kOneMinute = "1 minute";
inline constexpr std::string_view kMinutes = "%s minutes";
inline constexpr std::string_view kPassphraseHidden =
    "Nothing shows on the screen while you type the passphrase; press Enter when done.\n";
inline constexpr std::string_view kProofBegins =
    "------------------------------ your proof ------------------------------\n";
inline constexpr std::string_view kProofEnds =
    "------------------------------------------------------------------------\n";
inline constexpr std::string_view kProofOnClipboard =
    "The proof is on the clipboard: paste it into the pool's page with Ctrl+V.\n";
// Where the clipboard could not take the proof.
inline constexpr std::string_view kGuidedProofLine =
    "The line above is your proof: copy it and hand it back to the pool.\n";
inline constexpr std::string_view kAskTryAgain =
    "Try the passphrase again? Type y and press Enter, or press Enter to stop: ";

// ---- Limits ------------------------------------------------------------------------------
// A path line longer than Windows allows a path to be names no file: what is typed past it
// is read and dropped, so the line still ends where the holder pressed Enter.
inline constexpr std::size_t kMaxPathLineUnits = 32768;
// The widest line where the window's width is unknown.
inline constexpr std::size_t kUnknownWidthColumns = 78;
// Signing tries in one guided run: the first and at most two more after a wrong passphrase.
inline constexpr int kMaxSigningTries = 3;
// Dropped files: one or two.
inline constexpr std::size_t kMaxDroppedFiles = 2;

// ---- The console ---------------------------------------------------------------------------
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
  // The window's width in columns; 0 when unknown.
  virtual std::size_t Width() = 0;
  // Puts `text` on the clipboard as Unicode text; false when the clipboard did not take it.
  virtual bool PutOnClipboard(std::string_view text) = 0;
};

// ---- What the guided run is given ----------------------------------------------------------
// What a file turned out to be, as the signer's readers found it.
using FileKind = signer::FileKind;
using FileLook = signer::FileFacts;

// What a signing run tells the guided run on its way, beyond the command line's own texts.
struct SignHooks {
  // The address notice, once the challenge has been checked; writes it.
  std::function<void(std::string_view notice)> notice;
  // Right before the passphrase prompt.
  std::function<void()> beforePassphrase;
  // Writes the proof line where the command line writes it.
  std::function<base::Result<void>(std::string_view proofLine)> proof;
};

// One signing try: its exit status and, on failure, the message of the error line it wrote
// and whether it was the wallet that did not unlock (a wrong passphrase's failure), the one
// after which another try is offered.
struct SignTry {
  int status = 0;
  std::string error;
  bool cannotUnlock = false;
};

struct GuidedSteps {
  std::function<FileLook(const std::string& path)> inspect;
  // Signs as `-wallet W -challenge C` does, writing the error line itself.
  std::function<SignTry(const std::string& wallet, const std::string& challenge,
                        const SignHooks& hooks)>
      sign;
  // Writes the proof line to standard output.
  std::function<base::Result<void>(std::string_view proofLine)> writeProof;
  std::function<base::Instant()> now;
  // "14:05" for an instant, in this computer's time zone.
  std::function<std::string(base::Instant)> localTime;
  // The one line of advice after a failure's message, "" for none; its "%s" are the address
  // the challenge is for, then the wallet's.
  std::function<std::string(std::string_view message)> hint;
};

// ---- The run -------------------------------------------------------------------------------
// A guided start: a double-click (StartedByDoubleClick) with nothing after the program name,
// or with one or two arguments that are all files (`isFile`) and no option: files dropped on
// the program. Any other arguments run as given.
bool IsGuidedStart(const LaunchFacts& facts, std::span<const std::string> arguments,
                   const std::function<bool(const std::string&)>& isFile);

// The path in a typed line: what comes before a Ctrl-Z (the console's end of input), without
// the surrounding spaces, tabs, CR and LF, and without one pair of enclosing double quotes
// (Explorer quotes a dragged path that holds spaces). A lone quote stays. Empty means no
// answer.
std::string PathFromLine(std::string_view line);

// `text` with spaces turned into line ends where a line would be wider than `columns`; a
// word wider than that keeps its own line. Columns count characters, not bytes.
std::string WrapText(std::string_view text, std::size_t columns);

// The guided run over `console` with the `dropped` files: the introduction, the questions
// for what was not dropped, each answer checked, then signing, with a second and third try
// after a wrong passphrase if the holder wants them. No answer ends the run as a missing
// option does (the usage text, kExitUsage). Returns the exit status.
int RunGuided(GuidedConsole& console, const FlagSet& flags, const GuidedSteps& steps,
              std::span<const std::string> dropped);

// The real console when this process's start is guided (`arguments` are those after the
// program name); otherwise nothing. Never guided outside Windows.
std::unique_ptr<GuidedConsole> GuidedConsoleFor(std::span<const std::string> arguments);

}  // namespace cli
