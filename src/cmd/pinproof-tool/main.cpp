// pinproof-tool: the other side of the exchange, for tests and demonstrations. It makes
// wallets, issues challenges as the pool does, and verifies proofs.

#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "commands.hpp"
#include "crypto/init.hpp"

namespace {

using tool::Command;

constexpr const Command* kCommands[] = {&tool::kWallet, &tool::kIssue, &tool::kVerify,
                                        &tool::kVersion};

// The command as its usage names it.
std::string commandLine(const std::string& program, const Command& c) {
  return program + " " + std::string(c.name);
}

// The commands, then each command's options as its own option set describes them.
std::string topUsage(const std::string& program) {
  std::string text = "Usage: " + program + " <command> [options]\nCommands:\n";
  for (const Command* c : kCommands) {
    text.append("  ").append(c->name).append(10 - c->name.size(), ' ');
    text.append(c->summary).append("\n");
  }
  for (const Command* c : kCommands) text.append("\n").append(c->usage(commandLine(program, *c)));
  return text;
}

const Command* find(std::string_view name) {
  for (const Command* c : kCommands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

int unknownCommand(const std::string& program, const std::string& command) {
  cli::WriteStderr("unknown command \"" + command + "\"\n" + topUsage(program));
  return cli::kExitUsage;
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
  const tool::Args rest = std::span(args).subspan(2);
  // "help wallet": that command's help alone.
  if (command == "help" && !rest.empty()) {
    const Command* found = find(rest.front());
    if (found == nullptr) return unknownCommand(program, rest.front());
    cli::WriteStderr(found->usage(commandLine(program, *found)));
    return cli::kExitOk;
  }
  if (command == "-h" || command == "-help" || command == "--help" || command == "help") {
    cli::WriteStderr(topUsage(program));
    return cli::kExitOk;
  }
  // The spellings of `version` that other programs have taught.
  if (command == "--version" || command == "-V") {
    return tool::kVersion.run(commandLine(program, tool::kVersion), rest);
  }
  if (auto ready = crypto::InitLibrary(); !ready) return cli::Failed(ready.error());
  if (const Command* found = find(command)) {
    return found->run(commandLine(program, *found), rest);
  }
  return unknownCommand(program, command);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::FinishRun(cli::StatusWithoutExceptions([&] { return run(argc, argv); }));
}
