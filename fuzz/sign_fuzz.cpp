// The whole signing run on a fuzzed challenge file, held in memory like the fixed clear-key
// wallet, with a clock stopped at fuzz::kNow; nothing is written to disk. A run succeeds
// exactly when the challenge decodes and validates for the wallet; then it wrote one proof
// line whose signature verifies for the challenge's message under the wallet's public key. A failed run wrote no proof and gives
// the message the library's own verdict calls for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "check.hpp"
#include "crypto/ed25519.hpp"
#include "fixed_run.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"
#include "signing_run.hpp"
#include "test_keys.hpp"

namespace {

using fuzz::Check;

const std::string kChallengePath = "challenge.json";
const std::string kWalletPath = "wallet.json";

// What the run must say about this challenge text: nothing when it should sign.
std::string expectedFailure(std::string_view text) {
  const auto challenge = pinproof::DecodeChallenge(text);
  if (!challenge) return std::string(pinproof::kInvalidChallengeJson);
  const auto valid = challenge->Validate(fuzz::FixedAddress(), fuzz::kNow);
  return valid ? std::string() : valid.error().message;
}

void checkProof(const std::string& line, std::string_view challengeText) {
  Check(test_support::proofProblem(line, challengeText, test_support::kPublic).empty(),
        "the proof is one line that verifies for the challenge message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InitCrypto();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> proofs;
  std::string notices;
  signer::Environment env;
  // The files are bytes in memory: the input is the challenge file.
  env.readChallenge = [text](const std::string& path) -> base::Result<std::string> {
    Check(path == kChallengePath, "the challenge is read from the challenge path");
    return std::string(text);
  };
  env.readWallet = [](const std::string& path) -> base::Result<base::SecretBuffer> {
    Check(path == kWalletPath, "the wallet is read from the wallet path");
    return base::SecretBuffer(std::string_view(test_support::clearWallet()));
  };
  env.writeProof = [&proofs](std::string_view line) -> base::Result<void> {
    proofs.emplace_back(line);
    return {};
  };
  env.writeNotice = [&notices](std::string_view line) { notices += line; };
  env.now = [] { return fuzz::kNow; };
  env.confine = [] { return base::Result<void>{}; };  // the fuzzer's process stays free
  const signer::PassphraseReader neverAsked = []() -> base::Result<base::SecretBuffer> {
    Check(false, "a clear wallet never asks for a passphrase");
    return base::Fail("unreachable");
  };

  const auto outcome = signer::sign(kWalletPath, kChallengePath, neverAsked, env);
  const std::string expected = expectedFailure(text);
  if (outcome) {
    Check(expected.empty(), "a run signs only a challenge that reads and validates");
    Check(proofs.size() == 1, "a successful run writes exactly one proof");
    Check(notices ==
              pinproof::Notice(fuzz::FixedAddress()),
          "a successful run names the wallet's address once");
    checkProof(proofs.front(), text);
  } else {
    Check(outcome.error().message == expected,
          "a failed run gives the message its challenge calls for");
    Check(proofs.empty(), "a failed run writes no proof");
    Check(notices.empty(), "a run that fails on the challenge names no address");
  }
  return 0;
}
