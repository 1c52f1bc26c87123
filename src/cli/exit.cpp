/*
 * Maps parse results, errors and escaped exceptions to exit statuses, with the explanation written
 * to standard error before the status is returned.
 */
#include "cli/exit.hpp"

#include <new>

#include "cli/output.hpp"

namespace cli {

// A request for help yields an optional holding 0, which still means stop: callers must test
// whether it has a value, not whether the status is nonzero.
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

int StatusWithoutExceptions(const std::function<int()>& run) noexcept {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    WriteStderr("out of memory\n");
  } catch (...) {
    WriteStderr("internal error\n");
  }
  return kExitFailed;
}

}  // namespace cli
