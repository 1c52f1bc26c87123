#include "base/file.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "commands.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

// Why verify stopped: the proof was judged and refused, or a file could not be read at all,
// which says nothing about the proof.
struct Stop {
  bool rejected;
  base::Error error;
};

std::unexpected<Stop> rejection(std::string message) {
  return std::unexpected(Stop{true, base::Error{std::move(message)}});
}
std::unexpected<Stop> unreadable(base::Error error) {
  return std::unexpected(Stop{false, std::move(error)});
}

// The proof's bytes from its file, or from standard input for "-"; a text past the limit is
// a refused proof (kBound), a failure to open or read is not.
base::FileResult<std::string> readProofText(const std::string& proofPath) {
  if (proofPath != kStandardInputPath) return base::ReadWholeFile(proofPath, kMaxProofBytes);
  auto text = base::ReadStandardInputUpTo(kMaxProofBytes + 1);
  if (text && text->size() > kMaxProofBytes) {
    return base::FailLargerThan(base::kStandardInputName, kMaxProofBytes);
  }
  return text;
}

// The challenge is read by the rule the signer reads it by: one that opens and is then
// refused by that rule is a refused proof. The proof past the layout that pasting it adds.
std::expected<std::string, Stop> verifyProof(const std::string& challengePath,
                                             const std::string& proofPath) {
  auto challengeText = base::ReadSmallRegularFile(challengePath, pinproof::kChallengeFile);
  if (!challengeText) {
    if (challengeText.error().failure == base::FileFailure::kOpen) {
      return unreadable(challengeText.error());
    }
    return rejection(challengeText.error().message);
  }
  auto challenge = pinproof::DecodeChallenge(*challengeText);
  if (!challenge) return rejection("invalid challenge: " + challenge.error().message);
  auto proofText = readProofText(proofPath);
  if (!proofText) {
    if (proofText.error().failure == base::FileFailure::kBound) {
      return rejection(proofText.error().message);
    }
    return unreadable(proofText.error());
  }
  auto proof = pinproof::DecodePastedProof(*proofText);
  if (!proof) return rejection("invalid proof: " + proof.error().message);
  auto address = pinproof::VerifyProof(*challenge, *proof, base::Instant::Now());
  if (!address) return rejection(address.error().message);
  return *address;
}

struct Options {
  std::string challengePath, proofPath;

  explicit Options(cli::FlagSet& flags) {
    flags.String("challenge", "the challenge as issued", &challengePath, "file");
    flags.String("proof", "the proof line the holder returned (- for standard input)",
                 &proofPath, "file");
  }
};

int runVerify(CommandLine<Options>& line, Args args) {
  auto& [challengePath, proofPath] = line.options;
  if (auto stop = line.Parse(args, {{"challenge", &challengePath}, {"proof", &proofPath}})) {
    return *stop;
  }
  auto address = verifyProof(challengePath, proofPath);
  if (!address) {
    if (!address.error().rejected) return cli::Failed(address.error().error);
    return cli::Failed(base::Error{std::string(kRejected) + address.error().error.message});
  }
  auto printed = cli::WriteStdout(std::string(kVerifiedFor) + *address + "\n");
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace

constexpr Command kVerify =
    CommandOf<Options, runVerify>("verify", "check a proof against its challenge");

}  // namespace tool
