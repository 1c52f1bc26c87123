// Option parsing, with the signer's two options and a switch; each line of the input is one
// argument. A successful parse writes back as canonical options that parse to the same values;
// a well-formed option put in front never changes how the rest parses, only what it leaves
// unset; an option counts as given exactly when the arguments set it; the usage text never
// changes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "check.hpp"
#include "cli/flags.hpp"

namespace {

using fuzz::Check;
using Status = cli::FlagSet::Status;

// Targets of the three options. The defaulted comparison covers every field, so a field added here
// joins the round-trip and override checks by itself.
struct Values {
  std::string wallet;
  std::string challenge;
  bool encrypt = false;
  friend bool operator==(const Values&, const Values&) = default;
};

struct Parsed {
  cli::FlagSet::Outcome outcome;
  Values values;
  bool walletGiven = false;
  bool challengeGiven = false;
};

void defineOptions(cli::FlagSet& flags, Values& values) {
  flags.String("wallet", "local wallet file", &values.wallet);
  flags.String("challenge", "JSON challenge file", &values.challenge, "file");
  flags.Bool("encrypt", "encrypt the key", &values.encrypt);
}

// Built once from a set that has parsed nothing, so it is the baseline that parse compares with
// after each run.
const std::string& usage() {
  static const std::string text = [] {
    Values values;
    cli::FlagSet flags("fuzz");
    defineOptions(flags, values);
    return flags.Usage();
  }();
  return text;
}

// The options are bound to parsed.values, so `start` must be moved in before they are defined;
// what the arguments leave unset keeps its value from `start`.
Parsed parse(std::span<const std::string> args, Values start) {
  Parsed parsed{{}, std::move(start)};
  cli::FlagSet flags("fuzz");
  defineOptions(flags, parsed.values);
  parsed.outcome = flags.Parse(args);
  parsed.walletGiven = flags.Given("wallet");
  parsed.challengeGiven = flags.Given("challenge");
  Check(flags.Usage() == usage(), "parsing leaves the usage text unchanged");
  return parsed;
}

bool sameOutcome(const cli::FlagSet::Outcome& a, const cli::FlagSet::Outcome& b) {
  return a.status == b.status && a.error == b.error && a.rest == b.rest;
}

// A value that parsing set is an argument of its own or the text after "name=" in one.
bool cameFromArguments(std::span<const std::string> args, std::string_view name,
                       const std::string& value) {
  // For name "wallet" and value "a", the argument "-wallet=a" has 9 characters and the tail
  // "wallet=a" has 8, so the first non-dash must be at index 1. In "-xwallet=a" it is at 1 where 2
  // is needed, so a longer name with the same ending does not match.
  return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
    if (arg == value) return true;
    const std::string tail = std::string(name) + "=" + value;
    return arg.size() > tail.size() && arg.ends_with(tail) &&
           arg.find_first_not_of('-') == arg.size() - tail.size();
  });
}

// Only the start of the message is compared; what follows the prefix is not checked.
bool knownError(const std::string& error) {
  for (std::string_view prefix : {"bad flag syntax: ", "flag provided but not defined: -",
                                  "invalid boolean value \"", "flag needs an argument: -"}) {
    if (error.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // An empty line gives an empty argument, but a final line feed adds none: "a\n\nb\n" gives "a",
  // "" and "b". Without a further line feed, find returns npos and min cuts it to the end of the
  // text.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }

  const Parsed parsed = parse(args, {});
  const cli::FlagSet::Outcome& outcome = parsed.outcome;
  if (outcome.status == Status::Error) {
    Check(knownError(outcome.error), "an error is one of the parser's messages");
  } else {
    Check(outcome.error.empty(), "only an error has a message");
  }

  std::vector<std::string> prefixed = {"-wallet", "front"};
  prefixed.insert(prefixed.end(), args.begin(), args.end());
  const Parsed behind = parse(prefixed, {});
  // This holds for failed parses too: status, message and remaining arguments must all match.
  Check(sameOutcome(behind.outcome, outcome),
        "an option in front does not change how the rest parses");
  // The checks below rely on values and remaining arguments from a parse that ran to completion.
  if (outcome.status != Status::Ok) return 0;

  // The size is compared first because the subtraction would otherwise step before the beginning
  // of args.
  Check(outcome.rest.size() <= args.size() &&
            std::equal(outcome.rest.begin(), outcome.rest.end(),
                       args.end() - static_cast<std::ptrdiff_t>(outcome.rest.size())),
        "the arguments left are the tail of the command line");
  Values expectedBehind = parsed.values;
  // With "-challenge" and "x" as the input, the wallet stays "front" and the challenge is "x"; an
  // input that sets the wallet itself, even to an empty string, must win.
  if (!parsed.walletGiven) expectedBehind.wallet = "front";
  Check(behind.values == expectedBehind, "a later option overrides an earlier one");
  Check(behind.walletGiven && behind.challengeGiven == parsed.challengeGiven,
        "an option in front counts as given, and changes nothing else given");
  for (const auto& [name, given, value] :
       {std::tuple{"wallet", parsed.walletGiven, &parsed.values.wallet},
        std::tuple{"challenge", parsed.challengeGiven, &parsed.values.challenge}}) {
    if (given) {
      Check(cameFromArguments(args, name, *value), "a set value comes from the arguments");
    } else {
      // The first parse started from empty strings, so anything else here would have been written
      // without the option being given.
      Check(value->empty(), "an option not given keeps its starting value");
    }
  }

  // Mixes the spellings on purpose: one dash with "=", two dashes with a separate value, and a
  // switch with and without a value. The "--" keeps remaining arguments that begin with a dash
  // from being read as options.
  std::vector<std::string> canonical = {
      "-wallet=" + parsed.values.wallet, "--challenge", parsed.values.challenge,
      parsed.values.encrypt ? "-encrypt" : "-encrypt=false", "--"};
  canonical.insert(canonical.end(), outcome.rest.begin(), outcome.rest.end());
  // The switch starts at the opposite of the expected value, so the comparison fails if the
  // canonical option does not set it.
  const Parsed rewritten = parse(canonical, {"", "", !parsed.values.encrypt});
  Check(rewritten.outcome.status == Status::Ok && rewritten.outcome.rest == outcome.rest &&
            rewritten.values == parsed.values,
        "canonical options parse to the same values and rest");
  return 0;
}
