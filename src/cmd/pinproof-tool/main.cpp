// pinproof-tool: the other side of the exchange, for tests and demonstrations. It makes
// wallets, issues challenges as the pool does, and verifies proofs.

#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "commands.hpp"
#include "crypto/init.hpp"

namespace {

// One row of the dispatch table: topUsage prints the name, summary and usage text in table order,
// and the dispatcher calls the function whose name matches.
struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(const std::string& program, tool::Args args);
  std::string (*usage)(const std::string& program);
};

constexpr Command kCommands[] = {
    {"wallet", "write a new wallet and print its address", tool::walletCommand, tool::walletUsage},
    {"issue", "print a fresh challenge for the wallet", tool::issueCommand, tool::issueUsage},
    {"verify", "check a proof against its challenge", tool::verifyCommand, tool::verifyUsage},
    {"version", "print the program's version", tool::versionCommand, tool::versionUsage},
};

// The commands, then each command's options as its own option set describes them.
std::string topUsage(const std::string& program) {
  std::string text = "Usage: " + program + " <command> [options]\nCommands:\n";
  for (const Command& c : kCommands) {
    // Pads the name to ten columns: "wallet" gets 4 spaces, "version" gets 3. A name longer than
    // ten characters would make the unsigned subtraction wrap to a huge count.
    text.append("  ").append(c.name).append(10 - c.name.size(), ' ').append(c.summary).append("\n");
  }
  for (const Command& c : kCommands) text.append("\n").append(c.usage(program));
  return text;
}

int run(int argc, char** argv) {
  cli::PrepareProcess();
  const std::vector<std::string> args = cli::CommandLine(argc, argv);
  const std::string program = args.empty() ? "pinproof-tool" : args[0];
  // The first entry is the program, so fewer than two means no command was given. The text is the
  // same as for help, but the status is a usage error.
  if (args.size() < 2) {
    cli::WriteStderr(topUsage(program));
    return cli::kExitUsage;
  }
  const std::string& command = args[1];
  if (command == "-h" || command == "-help" || command == "--help" || command == "help") {
    cli::WriteStderr(topUsage(program));
    return cli::kExitOk;
  }
  // Comes after the help branch, so usage can be shown even where the library fails to start, and
  // before a command runs.
  if (auto ready = crypto::InitLibrary(); !ready) return cli::Failed(ready.error());
  // A view into args, which outlives the call below; the size check above makes the offset of 2
  // valid.
  const tool::Args rest = std::span(args).subspan(2);
  for (const Command& c : kCommands) {
    if (command == c.name) return c.run(program, rest);
  }
  cli::WriteStderr("unknown command \"" + command + "\"\n" + topUsage(program));
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::FinishRun(cli::StatusWithoutExceptions([&] { return run(argc, argv); }));
}
