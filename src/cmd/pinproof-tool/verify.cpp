#include "base/file.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "commands.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

// The challenge is read by the rule the signer reads it by.
base::Result<std::string> verifyProof(const std::string& challengePath, const std::string& proofPath) {
  auto challengeText = base::ReadSmallRegularFile(challengePath, pinproof::kChallengeFile);
  if (!challengeText) return std::unexpected(challengeText.error());
  auto challenge = pinproof::DecodeChallenge(*challengeText);
  if (!challenge) return base::Fail("invalid challenge: " + challenge.error().message);
  auto proofText = base::ReadWholeFile(proofPath, kMaxProofBytes);
  if (!proofText) return std::unexpected(proofText.error());
  auto proof = pinproof::DecodeProof(*proofText);
  if (!proof) return base::Fail("invalid proof: " + proof.error().message);
  return pinproof::VerifyProof(*challenge, *proof, base::Instant::Now());
}

struct Options {
  std::string challengePath, proofPath;

  explicit Options(cli::FlagSet& flags) {
    flags.String("challenge", "the challenge as issued", &challengePath, "file");
    flags.String("proof", "the proof line the holder returned", &proofPath, "file");
  }
};

}  // namespace

std::string verifyUsage(const std::string& program) { return UsageOf<Options>(program + " verify"); }

int verifyCommand(const std::string& program, Args args) {
  CommandLine<Options> line(program + " verify");
  auto& [challengePath, proofPath] = line.options;
  if (auto stop = line.Parse(args, {&challengePath, &proofPath})) return *stop;
  auto address = verifyProof(challengePath, proofPath);
  if (!address) return cli::Failed(base::Error{"proof rejected: " + address.error().message});
  auto printed = cli::WriteStdout("proof verified for " + *address + "\n");
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace tool
