// challenge-signer: signs a pool's PIN challenge with the local wallet's Ed25519 key.
#include <span>

#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/flags.hpp"
#include "cli/guided.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "cli/prompt.hpp"
#include "crypto/init.hpp"
#include "pinproof/pinproof.hpp"
#include "sandbox/sandbox.hpp"
#include "signer/sign.hpp"

namespace {

// The console prompt (cli::kPassphrasePrompt) that sign asks for an encrypted wallet's
// passphrase.
base::Result<base::SecretBuffer> promptPassphrase() { return cli::ReadPassphrase(); }

int signWithPaths(const std::string& walletPath, const std::string& challengePath) {
  // Before the sandbox, which opens nothing; sign starts libgcrypt when the wallet needs it.
  if (auto ready = crypto::InitSodium(); !ready) return cli::Failed(ready.error());
  const signer::Environment env{signer::ReadChallengeFile, signer::ReadWalletFile,
                                cli::WriteStdout,          cli::WriteStderr,
                                base::Instant::Now,        sandbox::Confine};
  return cli::ExitStatus(signer::sign(walletPath, challengePath, promptPassphrase, env));
}

int run(int argc, char** argv) {
  cli::PrepareProcess();
  const std::vector<std::string> args = cli::CommandLine(argc, argv);

  std::string walletPath;
  std::string challengePath;
  cli::FlagSet flags(args.empty() ? "challenge-signer" : args[0]);
  flags.String("wallet", "local Quenara Ed25519 wallet file", &walletPath);
  const std::string challengeUsage = "JSON challenge downloaded from " +
                                     std::string(pinproof::kOperator) + " " +
                                     std::string(pinproof::kPool);
  flags.String("challenge", challengeUsage, &challengePath);

  const auto arguments = std::span(args).subspan(args.empty() ? 0 : 1);
  if (auto guided = cli::GuidedConsoleFor(arguments)) {
    return cli::RunGuided(*guided, flags, signWithPaths);
  }
  if (auto stop = cli::ParseOrStop(flags, arguments)) return *stop;
  if (walletPath.empty() || challengePath.empty()) return cli::MissingOption(flags);
  return signWithPaths(walletPath, challengePath);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::FinishRun(cli::StatusWithoutExceptions([&] { return run(argc, argv); }));
}
