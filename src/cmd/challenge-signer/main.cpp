// challenge-signer: signs a pool's PIN challenge with the local wallet's Ed25519 key.
#include <span>

#include "cli/flags.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "cli/prompt.hpp"
#include "crypto/init.hpp"
#include "sandbox/sandbox.hpp"
#include "sign.hpp"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  cli::PrepareProcess();
  const std::vector<std::string> args = cli::CommandLine(argc, argv);

  std::string walletPath;
  std::string challengePath;
  cli::FlagSet flags(args.empty() ? "challenge-signer" : args[0]);
  flags.String("wallet", "local Quenara Ed25519 wallet file", &walletPath);
  flags.String("challenge", "JSON challenge downloaded from KELVARO Quenara PPLNS", &challengePath);

  switch (cli::ParseOptions(flags, std::span(args).subspan(args.empty() ? 0 : 1))) {
    case cli::FlagSet::Status::Help:
      return kExitOk;
    case cli::FlagSet::Status::Error:
      return kExitUsage;
    case cli::FlagSet::Status::Ok:
      break;
  }
  if (walletPath.empty() || challengePath.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }

  // libgcrypt reads its configuration files here: before the sandbox, which opens nothing.
  if (auto ready = crypto::InitLibrary(); !ready) {
    cli::WriteStderr(ready.error().message + "\n");
    return kExitFailed;
  }
  const signer::Environment env{cli::WriteStdout, cli::WriteStderr, base::Instant::Now,
                                sandbox::Confine};
  if (auto signed_ = signer::sign(walletPath, challengePath, cli::promptPassphrase, env); !signed_) {
    cli::WriteStderr(signed_.error().message + "\n");
    return kExitFailed;
  }
  return kExitOk;
}
