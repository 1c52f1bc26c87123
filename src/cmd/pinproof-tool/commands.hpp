// The commands of pinproof-tool and what they share.
#pragma once

#include <charconv>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cli/exit.hpp"
#include "cli/flags.hpp"

namespace tool {

// ---- Limits ------------------------------------------------------------------------------
inline constexpr std::size_t kMaxProofBytes = 4096;           // a proof line is about 200 bytes
inline constexpr std::size_t kMaxPassphraseFileBytes = 4096;  // -passphrase-file
// -ttl: from one second to ten years, far from where the expiry in nanoseconds would overflow.
inline constexpr std::int64_t kDefaultTtlSeconds = 600;
inline constexpr std::int64_t kMinTtlSeconds = 1;
inline constexpr std::int64_t kMaxTtlSeconds = 10LL * 365 * 24 * 60 * 60;

using Args = std::span<const std::string>;

int walletCommand(const std::string& program, Args args);
int issueCommand(const std::string& program, Args args);
int verifyCommand(const std::string& program, Args args);
int versionCommand(const std::string& program, Args args);

// Each command's usage text, from the same option set that parses its command line.
std::string walletUsage(const std::string& program);
std::string issueUsage(const std::string& program);
std::string verifyUsage(const std::string& program);
std::string versionUsage(const std::string& program);

// A command's option set and the values it fills: the same set parses the command line and
// writes the usage text that the top-level usage gathers.
template <class Options>
struct CommandLine {
  cli::FlagSet flags;
  Options options{flags};

  explicit CommandLine(const std::string& command) : flags(command) {}

  // Parses the command's arguments. Help asked for, a usage error or a `required` option
  // left empty stops the command, with the exit status returned here.
  std::optional<int> Parse(Args args, std::initializer_list<const std::string*> required) {
    if (auto stop = cli::ParseOrStop(flags, args)) return stop;
    for (const std::string* value : required) {
      if (value->empty()) return cli::MissingOption(flags);
    }
    return std::nullopt;
  }
  CommandLine(const CommandLine&) = delete;  // the flags point into the options
  CommandLine& operator=(const CommandLine&) = delete;
};

template <class Options>
std::string UsageOf(const std::string& command) {
  return CommandLine<Options>(command).flags.Usage();
}

template <class Number>
base::Result<Number> ParseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return base::Fail("invalid value \"" + std::string(text) + "\" for -" + std::string(option));
  }
  return value;
}

}  // namespace tool
