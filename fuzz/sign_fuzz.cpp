// The whole signing run on a fuzzed challenge file, with a fixed clear-key wallet and a
// clock stopped at fuzz::kNow. A run succeeds exactly when the challenge file reads and
// validates for the wallet; then it wrote one proof line whose signature verifies for the
// challenge's message under the wallet's public key. A failed run wrote no proof and gives
// the message the library's own verdict calls for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "check.hpp"
#include "crypto/ed25519.hpp"
#include "fixed_run.hpp"
#include "pinproof/pinproof.hpp"
#include "sign.hpp"
#include "signing_run.hpp"
#include "test_keys.hpp"

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

// The signer's limit on the challenge file and its messages for a file it cannot use.
constexpr std::size_t kMaxChallengeBytes = 4096;
constexpr std::string_view kNotSmallChallenge = "expected a small local PIN challenge file";
constexpr std::string_view kInvalidChallengeJson = "invalid PIN challenge JSON";

// One directory per process, in memory where the system has /dev/shm, removed at exit.
struct Files {
  fs::path directory;
  std::string wallet;
  std::string challenge;
};

Files makeFiles() {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "sign_fuzz_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  Files made{pattern, (fs::path(pattern) / "wallet.json").string(),
             (fs::path(pattern) / "challenge.json").string()};
  std::ofstream(made.wallet, std::ios::binary) << test_support::clearWallet();
  return made;
}

void removeFiles();

const Files& files() {
  static const Files made = makeFiles();
  // Registered once `made` is complete, so the handler runs before `made` is destroyed.
  static const bool removedAtExit = std::atexit(removeFiles) == 0;
  (void)removedAtExit;
  return made;
}

void removeFiles() {
  std::error_code ignored;
  fs::remove_all(files().directory, ignored);
}

// What the run must say about this challenge text: nothing when it should sign.
std::string expectedFailure(std::string_view text) {
  if (text.size() > kMaxChallengeBytes) return std::string(kNotSmallChallenge);
  const auto challenge = pinproof::DecodeChallenge(text);
  if (!challenge) return std::string(kInvalidChallengeJson);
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
  const Files& paths = files();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::ofstream(paths.challenge, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(size));

  std::vector<std::string> proofs;
  std::string notices;
  signer::Environment env;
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

  const auto outcome = signer::sign(paths.wallet, paths.challenge, neverAsked, env);
  const std::string expected = expectedFailure(text);
  if (outcome) {
    Check(expected.empty(), "a run signs only a challenge that reads and validates");
    Check(proofs.size() == 1, "a successful run writes exactly one proof");
    Check(notices ==
              test_support::addressNotice(fuzz::FixedAddress()),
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
