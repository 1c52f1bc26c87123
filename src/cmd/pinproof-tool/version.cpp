#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "commands.hpp"

namespace tool {
namespace {

struct Options {
  explicit Options(cli::FlagSet&) {}  // no options
};

// PROGRAM_VERSION comes from the project's version in the top CMakeLists.txt.
int runVersion(CommandLine<Options>& line, Args args) {
  if (auto stop = line.Parse(args, {})) return *stop;
  auto printed = cli::WriteStdout("pinproof-tool " PROGRAM_VERSION "\n");
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace

constexpr Command kVersion =
    CommandOf<Options, runVersion>("version", "print the program's version");

}  // namespace tool
