#include "base/error.hpp"
#include "cli/output.hpp"
#include "commands.hpp"

namespace tool {

std::optional<int> ParseOptions(cli::FlagSet& flags, Args args) {
  const auto outcome = flags.Parse(args);
  switch (outcome.status) {
    case cli::FlagSet::Status::Help:
      cli::WriteStderr(flags.Usage());
      return kExitOk;
    case cli::FlagSet::Status::Error:
      cli::WriteStderr(outcome.error + "\n" + flags.Usage());
      return kExitUsage;
    case cli::FlagSet::Status::Ok:
      break;
  }
  if (!outcome.rest.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  return std::nullopt;
}

int Fail(const std::string& message) {
  cli::WriteStderr(message + "\n");
  return kExitFailed;
}

}  // namespace tool
