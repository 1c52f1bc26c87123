// pinproof-tool: the other side of the exchange, for tests and demonstrations. It makes
// wallets, issues challenges as the pool does, and verifies proofs.
#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "commands.hpp"
#include "crypto/init.hpp"

namespace {

std::string topUsage(const std::string& program) {
  return "Usage: " + program + " <command> [options]\n"
         "Commands:\n"
         "  wallet -out FILE [-seed HEX] [-encrypt [-time N] [-memory KIB] [-threads N]\n"
         "         [-passphrase-file FILE]]   write a new wallet and print its address\n"
         "  issue -wallet FILE [-ttl SECONDS] [-id HEX]\n"
         "                                     print a fresh challenge for the wallet\n"
         "                                     (-ttl: 1 to 315360000, ten years)\n"
         "  verify -challenge FILE -proof FILE check a proof against its challenge\n"
         "  version                            print the program's version\n"
         "Run '" + program + " <command> -h' for a command's options.\n";
}

int run(int argc, char** argv) {
  cli::PrepareProcess();
  const std::vector<std::string> args = cli::CommandLine(argc, argv);
  const std::string program = args.empty() ? "pinproof-tool" : args[0];
  if (args.size() < 2) {
    cli::WriteStderr(topUsage(program));
    return cli::kExitUsage;
  }
  const std::string& command = args[1];
  if (command == "-h" || command == "-help" || command == "--help" || command == "help") {
    cli::WriteStderr(topUsage(program));
    return cli::kExitOk;
  }
  if (auto ready = crypto::InitLibrary(); !ready) return cli::Failed(ready.error());
  const tool::Args rest = std::span(args).subspan(2);
  if (command == "wallet") return tool::walletCommand(program, rest);
  if (command == "issue") return tool::issueCommand(program, rest);
  if (command == "verify") return tool::verifyCommand(program, rest);
  if (command == "version") return tool::versionCommand(program, rest);
  cli::WriteStderr("unknown command \"" + command + "\"\n" + topUsage(program));
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return cli::FinishRun(run(argc, argv)); }
