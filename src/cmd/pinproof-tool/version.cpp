#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "commands.hpp"

namespace tool {

std::string versionUsage(const std::string& program) {
  return cli::FlagSet(program + " version").Usage();
}

// PROGRAM_VERSION comes from the project's version in the top CMakeLists.txt.
int versionCommand(const std::string& program, Args args) {
  cli::FlagSet flags(program + " version");
  if (auto stop = cli::ParseOrStop(flags, args)) return *stop;
  auto printed = cli::WriteStdout("pinproof-tool " PROGRAM_VERSION "\n");
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace tool
