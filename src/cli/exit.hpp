// How both programs end: their exit statuses and the front-end steps that lead to them, so the
// two read the same. Only `main` returns these; nothing below it exits.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/error.hpp"
#include "cli/flags.hpp"

namespace cli {

inline constexpr int kExitOk = 0;      // done, or the usage text was asked for
inline constexpr int kExitFailed = 1;  // the run failed; one line on standard error says why
inline constexpr int kExitUsage = 2;   // wrong command line; the usage text follows

// Parses the options; returns the exit status when the run stops here (a request for help,
// a wrong command line), after the usage text went to standard error.
std::optional<int> ParseOrStop(FlagSet& flags, std::span<const std::string> args);

// A required option is missing: the usage text goes to standard error.
int MissingOption(const FlagSet& flags);

// The error's message and a line feed go to standard error.
int Failed(const base::Error& error);

// kExitOk for success, otherwise as Failed.
int ExitStatus(const base::Result<void>& outcome);

// The exit status of `run`, so that no exception ends the process: a memory failure ("out of
// memory") or any other exception ("internal error") that escapes becomes one line on
// standard error and kExitFailed. The prompt has given the terminal back on its own path by
// then, and the line names nothing the run held.
int StatusWithoutExceptions(const std::function<int()>& run) noexcept;

}  // namespace cli
