// challenge-signer: signs a pool's PIN challenge with the local wallet's Ed25519 key.
#include <span>

#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/flags.hpp"
#include "cli/guided.hpp"
#include "cli/local_time.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "cli/prompt.hpp"
#include "crypto/init.hpp"
#include "pinproof/pinproof.hpp"
#include "sandbox/sandbox.hpp"
#include "signer/file_kind.hpp"
#include "signer/sign.hpp"
#include "hints.hpp"

namespace {

// The console prompt (cli::kPassphrasePrompt) that sign asks for an encrypted wallet's
// passphrase.
base::Result<base::SecretBuffer> promptPassphrase(const signer::WhenReading& whenReading) {
  return cli::ReadPassphrase(cli::kPassphrasePrompt, whenReading);
}

// The program's environment; the guided run passes its own notice and proof writers.
signer::Environment programEnvironment() {
  return {signer::ReadChallengeFile, signer::ReadWalletFile, cli::WriteStdout,
          cli::WriteStderr,          base::Instant::Now,     sandbox::Confine};
}

int signWithPaths(const std::string& walletPath, const std::string& challengePath) {
  // Before the sandbox, which opens nothing; sign starts libgcrypt when the wallet needs it.
  if (auto ready = crypto::InitSodium(); !ready) return cli::Failed(ready.error());
  return cli::ExitStatus(
      signer::sign(walletPath, challengePath, promptPassphrase, programEnvironment()));
}

// One try of the guided run: the same run, with the guided run's lines around the notice,
// the prompt and the proof. libsodium started before the guided run began.
cli::SignTry signGuided(const std::string& walletPath, const std::string& challengePath,
                        const cli::SignHooks& hooks) {
  signer::Environment env = programEnvironment();
  env.writeNotice = hooks.notice;
  env.writeProof = hooks.proof;
  const signer::PassphraseReader prompt = [&hooks](const signer::WhenReading& whenReading) {
    hooks.beforePassphrase();
    return promptPassphrase(whenReading);
  };
  const signer::SignResult outcome = signer::sign(walletPath, challengePath, prompt, env);
  const bool cannotUnlock =
      !outcome && outcome.error().failure == signer::SignFailure::kCannotUnlock;
  return {cli::ExitStatus(outcome), outcome ? std::string() : outcome.error().message,
          cannotUnlock};
}

cli::FileLook lookAtFile(const std::string& path) {
  return signer::LookAtFile(path, programEnvironment());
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
    // A wallet's address is known before signing: files are told apart as they are named.
    if (auto ready = crypto::InitSodium(); !ready) return cli::Failed(ready.error());
    const cli::GuidedSteps steps{lookAtFile,
                                 signGuided,
                                 cli::WriteStdout,
                                 base::Instant::Now,
                                 cli::LocalClockText,
                                 [](std::string_view message) {
                                   return std::string(challenge_signer::HintFor(message));
                                 }};
    return cli::RunGuided(*guided, flags, steps, arguments);
  }
  if (auto stop = cli::ParseOrStop(flags, arguments)) return *stop;
  if (walletPath.empty() || challengePath.empty()) return cli::MissingOption(flags);
  return signWithPaths(walletPath, challengePath);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::FinishRun(cli::StatusWithoutExceptions([&] { return run(argc, argv); }));
}
