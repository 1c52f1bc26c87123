/*
 * Checks a command-line option parser: which spellings it takes, where it stops, what it reports
 * and how it prints its usage. Options are first defined with a pointer to the variable that
 * receives the value, and Parse then fills those variables and returns a status, an error text and
 * the arguments left over. Most cases go through a helper that builds a new parser for each
 * command line; one test keeps a single parser across several lines to see what is carried over.
 */
#include "cli/flags.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Status = cli::FlagSet::Status;

struct Parsed {
  Status status;
  std::string error;
  std::vector<std::string> rest;
  std::string wallet;
  std::string challenge;
  bool quiet = false;
};

// The options write straight into `p`, so it has to outlive the Parse call. What an option isn't
// given for stays empty or false.
Parsed parse(std::vector<std::string> args) {
  Parsed p{};
  cli::FlagSet flags("prog");
  flags.String("wallet", "w", &p.wallet);
  flags.String("challenge", "c", &p.challenge);
  flags.Bool("quiet", "q", &p.quiet);
  auto outcome = flags.Parse(args);
  p.status = outcome.status;
  p.error = outcome.error;
  p.rest = outcome.rest;
  return p;
}

// A value may follow "=" or be the next argument, even one that starts with a dash: "-challenge
// -x" yields "-x". Only the first "=" splits, so "-wallet=a=b" gives "a=b", and the last of
// repeated options wins. Parsing ends at the first argument that isn't an option, which stays in
// `rest` along with what follows; "--" ends it too but is dropped.
TEST(FlagSet, ParsesValuesAndStopsWhereOptionsEnd) {
  using V = std::vector<std::string>;
  const struct {
    V args;
    std::string wallet, challenge;
    bool quiet;
    V rest;
  } cases[] = {
      {{"-wallet", "w", "--challenge=c"}, "w", "c", false, {}},
      {{"-wallet=", "-challenge", "-x"}, "", "-x", false, {}},
      {{"-wallet", "a", "-wallet=b"}, "b", "", false, {}},
      {{"-wallet=a=b"}, "a=b", "", false, {}},
      {{"-quiet", "-wallet", "w"}, "w", "", true, {}},
      {{"-quiet=false", "x"}, "", "", false, {"x"}},
      {{"-wallet", "w", "rest", "-challenge", "c"}, "w", "", false, {"rest", "-challenge", "c"}},
      {{"-", "-wallet", "w"}, "", "", false, {"-", "-wallet", "w"}},
      {{"--", "-wallet", "w"}, "", "", false, {"-wallet", "w"}},
      {{""}, "", "", false, {""}},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    EXPECT_EQ(p.status, Status::Ok) << testing::PrintToString(c.args) << p.error;
    EXPECT_EQ(p.wallet, c.wallet) << testing::PrintToString(c.args);
    EXPECT_EQ(p.challenge, c.challenge) << testing::PrintToString(c.args);
    EXPECT_EQ(p.quiet, c.quiet) << testing::PrintToString(c.args);
    EXPECT_EQ(p.rest, c.rest) << testing::PrintToString(c.args);
  }
}

// Help is recognised without being defined, with one dash or two and even with a value. Messages
// name an option with a single dash and without its value, so "--nope=value" is reported as -nope;
// a syntax error quotes the argument as typed.
TEST(FlagSet, ReportsErrorsAndHelp) {
  const struct {
    std::vector<std::string> args;
    Status status;
    std::string error;
  } cases[] = {
      {{"-h"}, Status::Help, ""},
      {{"--help=1"}, Status::Help, ""},
      {{"-nope"}, Status::Error, "flag provided but not defined: -nope"},
      {{"--nope=value"}, Status::Error, "flag provided but not defined: -nope"},
      {{"-wallet"}, Status::Error, "flag needs an argument: -wallet"},
      {{"---wallet"}, Status::Error, "bad flag syntax: ---wallet"},
      {{"-=w"}, Status::Error, "bad flag syntax: -=w"},
      {{"-quiet=maybe"}, Status::Error, "invalid boolean value \"maybe\" for -quiet: parse error"},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.args);
    EXPECT_EQ(p.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(p.error, c.error) << testing::PrintToString(c.args);
  }
}

// An option set to its empty or false value was still given; the last Parse alone counts.
TEST(FlagSet, TellsWhichOptionsTheLastParseMet) {
  using V = std::vector<std::string>;
  std::string wallet, challenge;
  bool quiet = false;
  cli::FlagSet flags("prog");
  flags.String("wallet", "w", &wallet);
  flags.String("challenge", "c", &challenge);
  flags.Bool("quiet", "q", &quiet);
  const struct {
    V args;
    V given;
  } cases[] = {
      {{"-wallet=", "-quiet=false"}, {"wallet", "quiet"}},
      {{"-challenge", "c", "rest", "-wallet", "w"}, {"challenge"}},
      {{"--", "-wallet", "w"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The same parser serves every row, so a name remembered from an earlier row would show up
    // here. In the second row "rest" ends the options, which is why wallet doesn't count as given.
    ASSERT_EQ(flags.Parse(c.args).status, Status::Ok);
    for (const char* name : {"wallet", "challenge", "quiet", "undefined"}) {
      // "undefined" was never defined as an option, and asking about it must simply give false.
      EXPECT_EQ(flags.Given(name), std::ranges::count(c.given, name) == 1) << name;
    }
  }
}

// Defined as zeta, alpha, x but listed by name. A text option shows the placeholder passed as
// fourth argument, here "file", or else "string"; a switch shows none. The one-letter switch has
// its help on the same line, the longer names on the next.
TEST(FlagSet, UsageListsOptionsAlphabetically) {
  std::string a, b;
  bool x = false;
  cli::FlagSet flags("/usr/bin/prog");
  flags.String("zeta", "last one", &a);
  flags.String("alpha", "first one", &b, "file");
  flags.Bool("x", "short", &x);
  EXPECT_EQ(flags.Usage(),
            "Usage of /usr/bin/prog:\n"
            "  -alpha file\n    \tfirst one\n"
            "  -x\tshort\n"
            "  -zeta string\n    \tlast one\n");
}

}  // namespace
