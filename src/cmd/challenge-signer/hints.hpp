// challenge-signer's hints: for each fixed message a run can end with, what most often causes
// it and what to do next. The guided run shows a message's hint on the line after it; the man
// page's and README's troubleshooting sections list the same pairs. In a hint, "%s" is the
// address the challenge is for, then the wallet's, both shortened.
#pragma once

#include <array>
#include <string_view>

#include "cli/line_editor.hpp"
#include "cli/prompt.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"

namespace challenge_signer {

struct Hint {
  std::string_view message;
  std::string_view hint;
};

inline constexpr std::array kHints{
    Hint{pinproof::kNotSmallChallenge,
         "That is not the challenge file: download the challenge from the pool's page and "
         "give that file."},
    Hint{pinproof::kInvalidChallengeJson,
         "The challenge file is damaged or is another file: download it again from the "
         "pool's page."},
    Hint{signer::kNotAWallet,
         "That is not a Quenara Ed25519 wallet file: give the file your wallet program "
         "keeps the wallet's key in."},
    Hint{pinproof::kInvalidWalletPublicKey,
         "The wallet file is damaged: use a backup copy of it."},
    Hint{pinproof::kInvalidChallengeId,
         "The challenge file was changed or is damaged: download a fresh challenge."},
    Hint{pinproof::kExpiredChallenge,
         "A challenge lasts a few minutes: download a fresh challenge, and check this "
         "computer's clock and time zone."},
    Hint{pinproof::kMismatchedChallenge,
         "The challenge is for %s but this wallet is %s: give the wallet of that address, "
         "or download the challenge for this wallet."},
    Hint{signer::kCannotUnlock,
         "Most often the passphrase was mistyped: check Caps Lock and the keyboard layout."},
    Hint{cli::kNotInteractiveMessage,
         "The passphrase is typed only in a console window: start the program with no "
         "input redirected."},
    Hint{cli::kEndOfInputMessage,
         "Ctrl-Z (Ctrl-D on Linux) ended the passphrase before anything was typed: start "
         "again and type the passphrase."},
};

// The hint for `message`; empty when it has none.
constexpr std::string_view HintFor(std::string_view message) {
  for (const Hint& hint : kHints) {
    if (hint.message == message) return hint.hint;
  }
  return {};
}

}  // namespace challenge_signer
