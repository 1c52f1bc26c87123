// What challenge-signer shows the world, written out once: each of its fixed texts and limits
// beside the constant that holds it. Every other test, benchmark and fuzzer imports the
// constant, so a change to a text or a limit fails here, and only here.
#include "contract.hpp"

#include <cstdint>
#include <string_view>

#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/guided.hpp"
#include "cli/line_editor.hpp"
#include "cli/prompt.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"

namespace {

// Each row holds a label, the constant and the value typed out by hand. The hand-typed side must
// stay a literal: built from the constant, it would agree with any change. An intended change to a
// text or limit therefore has to be made in two places, at the constant and here.
TEST(ChallengeSignerContract, TextsAndLimits) {
  // The comparison covers the whole string, so trailing spaces, closing newlines and the number of
  // dashes count too. Rows with %s fix the placeholder itself, not a filled-in text. Long texts
  // are split into adjacent literals that the compiler joins, so a space at a split has to stand
  // inside one of the two pieces.
  const contract::Text texts[] = {
      {"prompt", cli::kPassphrasePrompt, "Local wallet passphrase: "},
      {"not interactive", cli::kNotInteractiveMessage, "unlock the wallet in an interactive terminal"},
      {"end of input at the prompt", cli::kEndOfInputMessage, "EOF"},
      {"out of memory at the prompt", cli::kOutOfMemoryMessage, "out of memory"},
      {"operator", pinproof::kOperator, "KELVARO"},
      {"pool", pinproof::kPool, "Quenara PPLNS"},
      {"not a small challenge", pinproof::kNotSmallChallenge, "expected a small local PIN challenge file"},
      {"challenge JSON", pinproof::kInvalidChallengeJson, "invalid PIN challenge JSON"},
      {"wallet public key", pinproof::kInvalidWalletPublicKey, "invalid wallet public key"},
      {"challenge ID", pinproof::kInvalidChallengeId, "invalid PIN challenge ID"},
      {"expired", pinproof::kExpiredChallenge, "expired or invalid PIN challenge"},
      {"mismatched", pinproof::kMismatchedChallenge,
       "the PIN challenge does not match this wallet and operation"},
      {"not a wallet", signer::kNotAWallet, "expected a Quenara Ed25519 wallet file"},
      {"cannot unlock", signer::kCannotUnlock, "could not unlock the matching wallet"},
      {"unlock cost limit", keystore::kMaxKDFPassText, "64 GiB x passes"},
      {"guided intro", cli::kGuidedIntro,
       "This program proves to the pool that the wallet is yours. It needs two files: your "
       "wallet file and the challenge file you downloaded from the pool.\n"},
      {"guided wallet question", cli::kAskWalletFile,
       "Wallet file (drag the file into this window and press Enter): "},
      {"guided challenge question", cli::kAskChallengeFile,
       "Challenge file (drag the file into this window and press Enter): "},
      {"guided dropped wallet", cli::kDroppedWallet, "Wallet file: %s\n"},
      {"guided dropped challenge", cli::kDroppedChallenge, "Challenge file: %s\n"},
      {"guided dropped neither", cli::kDroppedNeither,
       "The file %s is neither a wallet file nor a challenge file.\n"},
      {"guided answer unreadable", cli::kAnswerUnreadable, "That file cannot be read (%s); "},
      {"guided answer is a wallet", cli::kAnswerIsWallet, "That is a wallet file; "},
      {"guided answer is a challenge", cli::kAnswerIsChallenge, "That is a challenge file; "},
      {"guided answer is neither", cli::kAnswerIsNeither,
       "That is neither a wallet file nor a challenge file; "},
      {"guided wallet wanted", cli::kWantWallet, "the wallet file is wanted.\n"},
      {"guided challenge wanted", cli::kWantChallenge, "the challenge file is wanted.\n"},
      {"guided expiry", cli::kExpiresAt,
       "The challenge expires at %s (this computer's time), %s from now.\n"},
      {"guided under a minute", cli::kLessThanAMinute, "less than a minute"},
      {"guided one minute", cli::kOneMinute, "1 minute"},
      {"guided minutes", cli::kMinutes, "%s minutes"},
      {"guided passphrase hidden", cli::kPassphraseHidden,
       "Nothing shows on the screen while you type the passphrase; press Enter when done.\n"},
      {"guided proof begins", cli::kProofBegins,
       "------------------------------ your proof ------------------------------\n"},
      {"guided proof ends", cli::kProofEnds,
       "------------------------------------------------------------------------\n"},
      {"guided proof on the clipboard", cli::kProofOnClipboard,
       "The proof is on the clipboard: paste it into the pool's page with Ctrl+V.\n"},
      {"guided proof line", cli::kGuidedProofLine,
       "The line above is your proof: copy it and hand it back to the pool.\n"},
      {"guided try again", cli::kAskTryAgain,
       "Try the passphrase again? Type y and press Enter, or press Enter to stop: "},
      {"press Enter", cli::kPressEnterLine, "Press Enter to close this window.\n"},
  };

  // Values are compared as unsigned 64-bit numbers, whatever type the constant has, and the unit
  // stands in the label alone. The unlock cost, 67108864 KiB, is 64 * 1024 * 1024 KiB, the same 64
  // GiB that the text table spells out, so the two rows have to change together. The lifetime is
  // cast because a duration's count is signed, and braces refuse that narrowing.
  const contract::Limit limits[] = {
      {"challenge file bytes", pinproof::kMaxChallengeBytes, 4096},
      {"wallet file bytes", keystore::kMaxKeystoreBytes, 1048576},
      {"challenge lifetime seconds", static_cast<std::uint64_t>(pinproof::kMaxLifetime.count()), 660},
      {"unlock cost KiB x passes", keystore::kMaxKDFPassKiB, 67108864},
      {"memory an unlock keeps to spare, KiB", keystore::kUnlockSpareKiB, 32768},
      {"guided path line UTF-16 units", cli::kMaxPathLineUnits, 32768},
      {"guided columns where the width is unknown", cli::kUnknownWidthColumns, 78},
      {"guided signing tries", cli::kMaxSigningTries, 3},
      {"guided dropped files", cli::kMaxDroppedFiles, 2},
      {"exit: done", cli::kExitOk, 0},
      {"exit: failed", cli::kExitFailed, 1},
      {"exit: usage", cli::kExitUsage, 2},
  };
  // These checks do not stop the test: one run reports each row that differs, by its label, and
  // then goes on to the checks below.
  contract::Expect(texts, limits);

  // The refusal of a wallet whose work area would not fit, as the keystore words it.
  keystore::KDFParams kdf;
  // One pass over 64 KiB costs 64 KiB x passes, far under the cost limit in the table, so the
  // memory bound is what these parameters run into.
  kdf.Time = 1;
  kdf.Memory = 64;
  kdf.Threads = 1;
  // The bound is handed in, which lets the expected figures be written out beforehand. It is given
  // in bytes: 1024 becomes the "1 KiB" of the message, and its name ends up in the brackets. The
  // need is 64 + 32768 = 32832 KiB against that 1 KiB.
  const auto refused =
      keystore::CheckUnlockFits(kdf, {.tightest = crypto::argon2::MemoryBound{1024, "a bound"}});
  // There is an error to read only after a refusal, so this check has to end the test when the
  // wallet is accepted; the notice below is then not checked either.
  ASSERT_FALSE(refused);
  // The 32768 here is the same figure as the spare memory in the limits table.
  EXPECT_EQ(refused.error().message,
            "kdf_params: 64 KiB of memory, with 32768 KiB to spare, is more than the 1 KiB this "
            "process may still use (a bound)");

  // The notice, as the operator and pool constants make it.
  EXPECT_EQ(pinproof::Notice("a/0"), "KELVARO Quenara PPLNS \xC2\xB7 first payout PIN for a/0\n");
}

}  // namespace
