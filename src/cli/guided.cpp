#include "cli/guided.hpp"

#include "cli/console.hpp"
#include "cli/exit.hpp"

namespace cli {
namespace {

constexpr std::string_view kBlank = " \t\r\n";

std::string_view trimBlank(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Asks one question; empty when no path came back.
std::string askForPath(GuidedConsole& console, std::string_view question) {
  console.Write(question);
  const std::optional<std::string> line = console.ReadAnswer();
  // Without a line the holder's Enter never ended the question's line on the screen.
  if (!line) {
    console.Write("\n");
    return {};
  }
  return PathFromLine(*line);
}

}  // namespace

bool IsGuidedStart(const LaunchFacts& facts, std::span<const std::string> arguments) {
  return arguments.empty() && StartedByDoubleClick(facts);
}

std::string PathFromLine(std::string_view line) {
  std::string_view path = trimBlank(line.substr(0, line.find(kCtrlZ)));
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }
  return std::string(path);
}

int RunGuided(GuidedConsole& console, const FlagSet& flags, const SignWithPaths& sign) {
  console.Write(kGuidedIntro);
  const std::string walletPath = askForPath(console, kAskWalletFile);
  const std::string challengePath =
      walletPath.empty() ? std::string() : askForPath(console, kAskChallengeFile);
  if (challengePath.empty()) {
    console.Write(flags.Usage());
    return kExitUsage;
  }
  const int status = sign(walletPath, challengePath);
  if (status == kExitOk) console.Write(kGuidedProofLine);
  return status;
}

}  // namespace cli
