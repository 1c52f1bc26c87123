/*
 * Turns the outcome of option parsing into an exit status, with nullopt meaning the command goes
 * on, and reports a failure message on stderr.
 */
#include "base/error.hpp"
#include "cli/output.hpp"
#include "commands.hpp"

namespace tool {

std::optional<int> ParseCommandOptions(cli::FlagSet& flags, Args args) {
  switch (cli::ParseOptions(flags, args)) {
    case cli::FlagSet::Status::Help:
      return kExitOk;
    case cli::FlagSet::Status::Error:
      return kExitUsage;
    case cli::FlagSet::Status::Ok:
      break;
  }
  return std::nullopt;
}

int Fail(const std::string& message) {
  cli::WriteStderr(message + "\n");
  return kExitFailed;
}

}  // namespace tool
