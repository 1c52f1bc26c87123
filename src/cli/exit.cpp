#include "cli/exit.hpp"

#include "cli/output.hpp"

namespace cli {

std::optional<int> ParseOrStop(FlagSet& flags, std::span<const std::string> args) {
  switch (ParseOptions(flags, args)) {
    case FlagSet::Status::Help:
      return kExitOk;
    case FlagSet::Status::Error:
      return kExitUsage;
    case FlagSet::Status::Ok:
      break;
  }
  return std::nullopt;
}

int MissingOption(const FlagSet& flags) {
  WriteStderr(flags.Usage());
  return kExitUsage;
}

int Failed(const base::Error& error) {
  WriteStderr(error.message + "\n");
  return kExitFailed;
}

int ExitStatus(const base::Result<void>& outcome) {
  return outcome ? kExitOk : Failed(outcome.error());
}

}  // namespace cli
