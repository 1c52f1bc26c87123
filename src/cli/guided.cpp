#include "cli/guided.hpp"

#include <algorithm>
#include <chrono>

#include "base/ascii.hpp"
#include "cli/console.hpp"
#include "cli/exit.hpp"

namespace cli {
namespace {

constexpr std::string_view kYes[] = {"y", "yes"};

// `pattern` with each "%s" replaced by the next of `values`.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  auto value = values.begin();
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t mark = pattern.find("%s", at);
    text.append(pattern.substr(at, mark - at));
    if (mark == std::string_view::npos) break;
    if (value != values.end()) text.append(*value++);
    at = mark + 2;
  }
  return text;
}

bool isYes(std::string_view answer) {
  std::string lower(base::TrimBlank(answer.substr(0, answer.find(kCtrlZ))));
  std::ranges::transform(lower, lower.begin(), base::ToLowerAscii);
  return std::ranges::find(kYes, lower) != std::end(kYes);
}

// "a/1a2b3c…9f8e": an address short enough to compare by eye.
std::string shortAddress(std::string_view address) {
  constexpr std::size_t kEnds = 6;
  if (address.size() <= 2 + 3 * kEnds) return std::string(address);
  return std::string(address.substr(0, 2 + kEnds)) + "..." +
         std::string(address.substr(address.size() - kEnds));
}

class Run {
 public:
  Run(GuidedConsole& console, const FlagSet& flags, const GuidedSteps& steps)
      : console_(console), flags_(flags), steps_(steps) {
    const std::size_t width = console.Width();
    // A console that wraps at its last column would leave an empty line after a full one.
    columns_ = width > 1 ? width - 1 : kUnknownWidthColumns;
  }

  int Go(std::span<const std::string> dropped) {
    say(kGuidedIntro);
    takeDropped(dropped);
    if (wallet_.empty() && !ask(FileKind::kWallet, wallet_)) return noAnswer();
    if (challenge_.empty() && !ask(FileKind::kChallenge, challenge_)) return noAnswer();
    for (int tries = 1;; ++tries) {
      const SignTry outcome = signOnce();
      if (outcome.status == kExitOk) return outcome.status;
      hintFor(outcome.error);
      if (!outcome.cannotUnlock || tries == kMaxSigningTries || !wantsAnotherTry()) {
        return outcome.status;
      }
    }
  }

 private:
  void say(std::string_view text) { console_.Write(WrapText(text, columns_)); }

  int noAnswer() {
    console_.Write(flags_.Usage());
    return kExitUsage;
  }

  // Sorts dropped files by what they are. A file of neither kind is said and both files are
  // asked for; a second file of a kind already found is asked again as the other.
  void takeDropped(std::span<const std::string> dropped) {
    std::string wallet;
    std::string challenge;
    for (const std::string& path : dropped) {
      const FileLook look = steps_.inspect(path);
      if (look.kind == FileKind::kWallet && wallet.empty()) {
        wallet = path;
      } else if (look.kind == FileKind::kChallenge && challenge.empty()) {
        challenge = path;
      } else if (look.kind == FileKind::kUnreadable || look.kind == FileKind::kNeither) {
        say(fill(kDroppedNeither, {path}));
        return;
      }
    }
    wallet_ = wallet;
    challenge_ = challenge;
    if (!wallet_.empty()) say(fill(kDroppedWallet, {wallet_}));
    if (!challenge_.empty()) say(fill(kDroppedChallenge, {challenge_}));
  }

  // Asks for a file of `kind` until an answer names one; false when no answer came.
  bool ask(FileKind kind, std::string& path) {
    const bool wallet = kind == FileKind::kWallet;
    for (;;) {
      say(wallet ? kAskWalletFile : kAskChallengeFile);
      const std::optional<std::string> line = console_.ReadAnswer();
      // Without a line the holder's Enter never ended the question's line on the screen.
      if (!line) console_.Write("\n");
      const std::string answer = line ? PathFromLine(*line) : std::string();
      if (answer.empty()) return false;
      const FileLook look = steps_.inspect(answer);
      if (look.kind == kind) {
        path = answer;
        return true;
      }
      std::string problem;
      switch (look.kind) {
        case FileKind::kUnreadable:
          problem = fill(kAnswerUnreadable, {look.reason});
          break;
        case FileKind::kNeither:
          problem = kAnswerIsNeither;
          break;
        case FileKind::kWallet:
          problem = kAnswerIsWallet;
          break;
        case FileKind::kChallenge:
          problem = kAnswerIsChallenge;
          break;
      }
      say(problem.append(wallet ? kWantWallet : kWantChallenge));
    }
  }

  SignTry signOnce() {
    // Read again for each try: the expiry and the addresses the window names are those of
    // the files as the signing run reads them now.
    challengeLook_ = steps_.inspect(challenge_);
    walletLook_ = steps_.inspect(wallet_);
    const SignHooks hooks{
        [this](std::string_view notice) {
          console_.Write(notice);
          sayExpiry();
        },
        [this] { say(kPassphraseHidden); },
        [this](std::string_view proofLine) { return showProof(proofLine); },
    };
    return steps_.sign(wallet_, challenge_, hooks);
  }

  void sayExpiry() {
    if (!challengeLook_.expiry) return;
    const auto left = std::chrono::duration_cast<std::chrono::minutes>(
        challengeLook_.expiry->seconds - steps_.now().seconds);
    std::string minutes;
    if (left.count() < 1) {
      minutes = kLessThanAMinute;
    } else if (left.count() == 1) {
      minutes = kOneMinute;
    } else {
      minutes = fill(kMinutes, {std::to_string(left.count())});
    }
    say(fill(kExpiresAt, {steps_.localTime(*challengeLook_.expiry), minutes}));
  }

  base::Result<void> showProof(std::string_view proofLine) {
    console_.Write(kProofBegins);
    auto written = steps_.writeProof(proofLine);
    console_.Write(kProofEnds);
    if (!written) return written;
    std::string_view bare = proofLine;
    if (bare.ends_with('\n')) bare.remove_suffix(1);
    say(console_.PutOnClipboard(bare) ? kProofOnClipboard : kGuidedProofLine);
    return written;
  }

  void hintFor(const std::string& message) {
    if (!steps_.hint) return;
    const std::string hint = steps_.hint(message);
    if (hint.empty()) return;
    say(fill(hint, {shortAddress(challengeLook_.address), shortAddress(walletLook_.address)}) +
        "\n");
  }

  bool wantsAnotherTry() {
    say(kAskTryAgain);
    const std::optional<std::string> line = console_.ReadAnswer();
    if (!line) console_.Write("\n");
    return line && isYes(*line);
  }

  GuidedConsole& console_;
  const FlagSet& flags_;
  const GuidedSteps& steps_;
  std::size_t columns_;
  std::string wallet_;
  std::string challenge_;
  FileLook walletLook_;
  FileLook challengeLook_;
};

}  // namespace

bool IsGuidedStart(const LaunchFacts& facts, std::span<const std::string> arguments,
                   const std::function<bool(const std::string&)>& isFile) {
  if (!StartedByDoubleClick(facts)) return false;
  if (arguments.empty()) return true;
  // Explorer passes dropped files as full paths, never as an option.
  return arguments.size() <= kMaxDroppedFiles &&
         std::ranges::all_of(arguments, [&](const std::string& argument) {
           return !argument.empty() && argument.front() != '-' && isFile(argument);
         });
}

std::string PathFromLine(std::string_view line) {
  std::string_view path = base::TrimBlank(line.substr(0, line.find(kCtrlZ)));
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }
  return std::string(path);
}

std::string WrapText(std::string_view text, std::size_t columns) {
  std::string wrapped;
  std::size_t column = 0;      // of the line being written
  std::size_t lastSpace = std::string::npos;  // in `wrapped`, on the line being written
  std::size_t columnAtSpace = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    wrapped += c;
    if (c == '\n') {
      column = 0;
      lastSpace = std::string::npos;
      continue;
    }
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // same character
    ++column;
    if (c == ' ') {
      lastSpace = wrapped.size() - 1;
      columnAtSpace = column;
      // A line's closing spaces may go past the edge: nothing is drawn there.
      continue;
    }
    if (column > columns && lastSpace != std::string::npos) {
      wrapped[lastSpace] = '\n';
      column -= columnAtSpace;
      lastSpace = std::string::npos;
    }
  }
  return wrapped;
}

int RunGuided(GuidedConsole& console, const FlagSet& flags, const GuidedSteps& steps,
              std::span<const std::string> dropped) {
  return Run(console, flags, steps).Go(dropped);
}

}  // namespace cli
