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
#include "cli/output.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {

// ---- Limits ------------------------------------------------------------------------------
inline constexpr std::size_t kMaxProofBytes = 4096;           // a proof line is about 200 bytes
inline constexpr std::size_t kMaxPassphraseFileBytes = 4096;  // -passphrase-file
// -ttl: from one second to the window in which challenge-signer takes a challenge; a longer
// one could only be refused.
inline constexpr std::int64_t kDefaultTtlSeconds = 600;
inline constexpr std::int64_t kMinTtlSeconds = 1;
inline constexpr std::int64_t kMaxTtlSeconds = pinproof::kMaxLifetime.count();

// ---- Texts -------------------------------------------------------------------------------
// A -ttl outside the limits above, naming the signer's window.
inline std::string TtlOutOfRange() {
  return "-ttl must be from " + std::to_string(kMinTtlSeconds) + " to " +
         std::to_string(kMaxTtlSeconds) +
         " seconds: challenge-signer refuses a challenge that expires more than " +
         std::to_string(kMaxTtlSeconds) + " seconds ahead";
}
// A required option left out or empty: "-wallet is required", then the command's usage.
inline constexpr std::string_view kIsRequired = " is required";
// -encrypt with nothing to seal under, from a file or typed.
inline constexpr std::string_view kEmptyPassphrase =
    "-encrypt needs a passphrase that is not empty: a key sealed under nothing is not "
    "protected; type one, or leave out -encrypt for a wallet with its key in the clear";
// What `wallet` without -encrypt says once the file is written.
inline constexpr std::string_view kClearKeyNote =
    "note: the wallet stores its key in the clear: anyone who can read the file can sign "
    "for it (-encrypt seals it under a passphrase)";
// -proof names standard input with this.
inline constexpr std::string_view kStandardInputPath = "-";
// Before a refusal of the proof; a file that cannot be read is reported without it.
inline constexpr std::string_view kRejected = "proof rejected: ";
// What verify says of a good proof, followed by its address.
inline constexpr std::string_view kVerifiedFor = "proof verified for ";

using Args = std::span<const std::string>;

// An option the command cannot run without, by name and the value it fills.
struct Required {
  std::string_view name;
  const std::string* value;
};

// A command's option set and the values it fills: the same set parses the command line and
// writes the usage text that the top-level usage gathers.
template <class Options>
struct CommandLine {
  cli::FlagSet flags;
  Options options{flags};

  explicit CommandLine(const std::string& command) : flags(command) {}

  // Parses the command's arguments. Help asked for, a usage error or a `required` option
  // left empty stops the command, with the exit status returned here; the first option
  // missing is named on a line of its own before the usage text.
  std::optional<int> Parse(Args args, std::initializer_list<Required> required) {
    if (auto stop = cli::ParseOrStop(flags, args)) return stop;
    for (const Required& option : required) {
      if (option.value->empty()) {
        cli::WriteStderr("-" + std::string(option.name) + std::string(kIsRequired) + "\n");
        return cli::MissingOption(flags);
      }
    }
    return std::nullopt;
  }
  CommandLine(const CommandLine&) = delete;  // the flags point into the options
  CommandLine& operator=(const CommandLine&) = delete;
};

// A command: its name and summary for the top-level usage, what runs it, and its usage text.
// Both take the command as the usage names it ("pinproof-tool wallet").
struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(const std::string& command, Args args);
  std::string (*usage)(const std::string& command);
};

// The command whose option set is `Options` and whose body is `Run`: the same option set
// parses its command line and writes its usage text.
template <class Options, int (*Run)(CommandLine<Options>& line, Args args)>
constexpr Command CommandOf(std::string_view name, std::string_view summary) {
  return {name, summary,
          [](const std::string& command, Args args) {
            CommandLine<Options> line(command);
            return Run(line, args);
          },
          [](const std::string& command) { return CommandLine<Options>(command).flags.Usage(); }};
}

// The commands, each defined in the file named for it.
extern const Command kWallet;
extern const Command kIssue;
extern const Command kVerify;
extern const Command kVersion;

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
