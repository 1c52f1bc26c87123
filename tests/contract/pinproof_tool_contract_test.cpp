// What pinproof-tool shows the world, written out once beside the constants that hold it. The
// challenge's texts it shares with challenge-signer are in that program's table.
#include "contract.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file.hpp"
#include "cmd/pinproof-tool/commands.hpp"
#include "pinproof/pinproof.hpp"

namespace {

// The expected values are literals typed by hand, not built from the constants, so a reworded
// message or moved limit has to be changed here as well.
TEST(PinproofToolContract, TextsAndLimits) {
  const std::string ttlOutOfRange = tool::TtlOutOfRange();
  // Spaces at the ends are part of the contract: "proof verified for " runs straight into the
  // address, and " is required" needs its leading space to follow an option's name. The -ttl text
  // is built at run time, so it sits in a local that outlives this table.
  const contract::Text texts[] = {
      {"verified", tool::kVerifiedFor, "proof verified for "},
      {"rejected", tool::kRejected, "proof rejected: "},
      {"a required option left out", tool::kIsRequired, " is required"},
      {"an empty passphrase", tool::kEmptyPassphrase,
       "-encrypt needs a passphrase that is not empty: a key sealed under nothing is not "
       "protected; type one, or leave out -encrypt for a wallet with its key in the clear"},
      {"a clear key", tool::kClearKeyNote,
       "note: the wallet stores its key in the clear: anyone who can read the file can sign "
       "for it (-encrypt seals it under a passphrase)"},
      {"standard input as -proof", tool::kStandardInputPath, "-"},
      {"-ttl out of range", ttlOutOfRange,
       "-ttl must be from 1 to 660 seconds: challenge-signer refuses a challenge that expires "
       "more than 660 seconds ahead"},
      {"proof key", pinproof::kInvalidProofKey, "invalid proof: public_key is not 64 hex digits"},
      {"proof signature", pinproof::kInvalidProofSignature,
       "invalid proof: signature is not 128 hex digits"},
      {"signature fails", pinproof::kSignatureFails, "the signature does not verify"},
      {"a pasted proof in UTF-16 past ASCII", pinproof::kProofUtf16NotAscii,
       "UTF-16 text that is not ASCII"},
      {"standard input in messages", base::kStandardInputName, "standard input"},
  };

  // The -ttl rows and the -ttl text above must move together: its "from 1 to 660 seconds" spells
  // out the least and most values here, and the default of 600 lies between them.
  const contract::Limit limits[] = {
      {"proof file bytes", tool::kMaxProofBytes, 4096},
      {"passphrase file bytes", tool::kMaxPassphraseFileBytes, 4096},
      {"default -ttl seconds", tool::kDefaultTtlSeconds, 600},
      {"least -ttl seconds", tool::kMinTtlSeconds, 1},
      {"most -ttl seconds", tool::kMaxTtlSeconds, 660},
  };
  // The tables are only data until this call, which takes both.
  contract::Expect(texts, limits);
}

}  // namespace
