// The Windows programs under Wine where a person meets them: a passphrase typed into
// Wine's console on a pseudo-terminal, the console mode the prompt sets and puts back (read
// from inside Windows by console_mode_probe.exe), paths outside ASCII, and the guided run of a
// double-clicked signer (started by double_click_launcher.exe, which Explorer's start looks
// like to the program). scripts/test-windows runs it with E2E_RUNNER=scripts/run-wine and
// CHALLENGE_SIGNER, PINPROOF_TOOL, CONSOLE_MODE_PROBE and DOUBLE_CLICK_LAUNCHER naming the
// .exe files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "cli/guided.hpp"
#include "pty_session.hpp"
#include "programs.hpp"
#include "run_process.hpp"
#include "../support/signing_run.hpp"
#include "../support/temp_dir.hpp"
#include "../support/test_keys.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kRunner = e2e::FromEnv("E2E_RUNNER");
using e2e::kSigner;
using e2e::kTool;
const std::string kProbe = e2e::FromEnv("CONSOLE_MODE_PROBE");
const std::string kLauncher = e2e::FromEnv("DOUBLE_CLICK_LAUNCHER");

using test_support::kSeed;
const std::string kPassphrase = "p\xC3\xA4sswort";  // "pässwort"
// The notice's text before the address.
const std::string kNoticeStart = [] {
  std::string notice = pinproof::Notice("");
  notice.pop_back();
  return notice;
}();
// Wine's console draws the prompt's closing space as a cursor movement.
const std::string kPrompt = "Local wallet passphrase:";

// Console input modes (wincon.h).
constexpr unsigned kProcessedInput = 0x1;
constexpr unsigned kLineInput = 0x2;
constexpr unsigned kEchoInput = 0x4;

// The terminal output without Wine's control sequences (ESC [ ... final byte) and carriage
// returns: the lines a person sees.
std::string plainText(const std::string& screen) {
  static const std::regex kControl("\x1b\\[[0-9;?]*[@-~]|\r");
  return std::regex_replace(screen, kControl, "");
}

struct ConsoleModes {
  unsigned before = 0;
  unsigned during = 0;
  unsigned after = 0;
};

// Splits off console_mode_probe's closing line from what the command wrote to stdout.
bool takeModes(std::string& out, ConsoleModes& modes) {
  static const std::regex kLine(
      "console modes: before 0x([0-9a-f]+), while running 0x([0-9a-f]+), after 0x([0-9a-f]+)\n$");
  std::smatch match;
  if (!std::regex_search(out, match, kLine)) return false;
  modes = {static_cast<unsigned>(std::stoul(match[1], nullptr, 16)),
           static_cast<unsigned>(std::stoul(match[2], nullptr, 16)),
           static_cast<unsigned>(std::stoul(match[3], nullptr, 16))};
  out.erase(static_cast<std::size_t>(match.position(0)));
  return true;
}

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kRunner.empty()) GTEST_SKIP() << "drives the Windows programs under Wine (make test-windows)";
    ASSERT_FALSE(kProbe.empty()) << "set CONSOLE_MODE_PROBE";
    ASSERT_FALSE(kLauncher.empty()) << "set DOUBLE_CLICK_LAUNCHER";
  }
  std::string write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  // A wallet for the RFC 8032 test key, encrypted under kPassphrase unless `clear`; two
  // Argon2id lanes, so the unlocking runs a worker thread.
  std::string makeWallet(const std::string& path, bool clear = false) {
    std::vector<std::string> argv{kTool, "wallet", "-out", path, "-seed", kSeed};
    if (!clear) {
      for (const char* arg : {"-encrypt", "-time", "1", "-memory", "64", "-threads", "2"}) {
        argv.emplace_back(arg);
      }
      argv.insert(argv.end(), {"-passphrase-file", write("pass.txt", kPassphrase + "\n")});
    }
    const auto made = e2e::Run(argv);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return made.out;  // the address and a line feed
  }

  std::string issue(const std::string& wallet, const std::string& name) {
    const auto issued = e2e::Run({kTool, "issue", "-wallet", wallet, "-ttl", "300"});
    EXPECT_EQ(issued.exitCode, 0) << issued.err;
    return write(name, issued.out);
  }

  void expectVerifies(const std::string& challenge, const std::string& proof,
                      const std::string& addressLine) {
    const auto verified =
        e2e::Run({kTool, "verify", "-challenge", challenge, "-proof", write("proof.json", proof)});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_EQ(verified.out, "proof verified for " + addressLine);
  }

  // Starts the command under the runner on a pseudo-terminal whose suspend and quit keys
  // are off, so a typed Ctrl-Z reaches the console instead of stopping Wine. Ctrl-C stays a
  // signal (ISIG), as Wine's console needs.
  bool startOnTerminal(e2e::PtySession& session, const std::vector<std::string>& command,
                       const e2e::PtyOptions& options = {}) {
    std::vector<std::string> argv{"/bin/sh", "-c", "stty susp undef quit undef </dev/tty && exec \"$@\"",
                                  "sh", kRunner};
    argv.insert(argv.end(), command.begin(), command.end());
    return session.Start(argv, options);
  }

  // Starts the signer under the console-mode probe and waits until its read has begun.
  ::testing::AssertionResult startAtPrompt(e2e::PtySession& session, const std::string& wallet,
                                           const std::string& challenge) {
    if (!startOnTerminal(session, {kProbe, kSigner, "-wallet", wallet, "-challenge", challenge})) {
      return ::testing::AssertionFailure() << session.Failure();
    }
    if (!session.WaitForOutput(kPrompt)) return ::testing::AssertionFailure() << session.Output();
    if (!session.WaitForEcho(false)) return ::testing::AssertionFailure() << "the read never started";
    return ::testing::AssertionSuccess();
  }

  test_support::TempDir dir_{"windows_console"};
};

TEST_F(WindowsConsoleTest, TypedPassphraseUnlocksAndTheConsoleModeComesBack) {
  const std::string wallet = dir_.Path("enc.json");
  const std::string addressLine = makeWallet(wallet);
  const std::string challenge = issue(wallet, "c.json");

  e2e::PtySession session;
  ASSERT_TRUE(startAtPrompt(session, wallet, challenge));
  // "0" then DEL, which the console delivers as backspace; the typed "ä" arrives as UTF-16.
  session.Type("p\xC3\xA4ssw0\x7f" "ort\r");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << e2e::DescribeStatus(status) << "\n" << session.Output();

  const std::string& screen = session.Output();
  EXPECT_NE(screen.find(kNoticeStart), std::string::npos) << screen;  // the dot as UTF-8
  EXPECT_EQ(screen.find("sswort"), std::string::npos) << "the passphrase was echoed";

  std::string out = session.Stdout();
  ConsoleModes modes;
  ASSERT_TRUE(takeModes(out, modes)) << out;
  expectVerifies(challenge, out, addressLine);
  EXPECT_EQ(modes.before & (kLineInput | kEchoInput), kLineInput | kEchoInput);
  EXPECT_EQ(modes.during & (kProcessedInput | kLineInput | kEchoInput), kProcessedInput)
      << std::hex << modes.during;
  EXPECT_EQ(modes.after, modes.before) << std::hex << modes.after;
}

TEST_F(WindowsConsoleTest, CtrlZFirstIsEndOfInput) {
  const std::string wallet = dir_.Path("enc.json");
  const std::string addressLine = makeWallet(wallet);
  const std::string challenge = issue(wallet, "c.json");

  e2e::PtySession session;
  ASSERT_TRUE(startAtPrompt(session, wallet, challenge));
  session.Type("\x1a");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << e2e::DescribeStatus(status) << "\n" << session.Output();
  const std::string screen = plainText(session.Output());
  ASSERT_GE(screen.size(), kPrompt.size() + 5);
  EXPECT_EQ(screen.substr(screen.size() - kPrompt.size() - 5), kPrompt + "\nEOF\n") << screen;

  std::string out = session.Stdout();
  ConsoleModes modes;
  ASSERT_TRUE(takeModes(out, modes)) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(modes.during & (kLineInput | kEchoInput), 0u) << std::hex << modes.during;
  EXPECT_EQ(modes.after, modes.before) << std::hex << modes.after;
}

TEST_F(WindowsConsoleTest, PassphraseFromAFileIsRefused) {
  const std::string wallet = dir_.Path("enc.json");
  makeWallet(wallet);
  const std::string challenge = issue(wallet, "c.json");
  const int passphraseFile = ::open(dir_.Path("pass.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(passphraseFile, 0);

  e2e::PtySession session;
  e2e::PtyOptions options;
  options.stdinFd = passphraseFile;
  ASSERT_TRUE(startOnTerminal(session, {kSigner, "-wallet", wallet, "-challenge", challenge},
                              options))
      << session.Failure();
  ::close(passphraseFile);
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << e2e::DescribeStatus(status) << "\n" << session.Output();
  EXPECT_NE(session.Output().find("unlock the wallet in an interactive terminal"),
            std::string::npos)
      << session.Output();
  EXPECT_EQ(session.Output().find(kPrompt), std::string::npos) << session.Output();
  EXPECT_EQ(session.Stdout(), "");
}

// Arguments come from the wide command line and files open through the wide API, so names
// outside the ANSI code page arrive intact; messages carry them back as UTF-8.
TEST_F(WindowsConsoleTest, NonAsciiPaths) {
  const fs::path zoe = dir_.path() / "Zo\xC3\xAB \xE2\x82\xAC";  // "Zoë €"
  fs::create_directories(zoe);
  const std::string wallet = (zoe / "wallet.json").string();
  const std::string addressLine = makeWallet(wallet, true);
  struct stat st {};
  ASSERT_EQ(::stat(wallet.c_str(), &st), 0) << "the wallet is not at its UTF-8 path";
  // Wine turns the user-only access list into owner (and group) bits; others get nothing.
  EXPECT_EQ(st.st_mode & 0607, 0600u) << std::oct << st.st_mode;

  const std::string challenge = issue(wallet, "d\xC3\xA9" "fi.json");
  const auto proof = e2e::Run({kSigner, "-wallet", wallet, "-challenge", challenge});
  EXPECT_EQ(proof.exitCode, 0) << proof.err;
  EXPECT_EQ(proof.err, pinproof::Notice(addressLine.substr(0, addressLine.size() - 1)));
  expectVerifies(challenge, proof.out, addressLine);

  const std::string missing = (zoe / "\xF0\x9F\x94\x91.json").string();  // U+1F511
  const auto failed = e2e::Run({kSigner, "-wallet", wallet, "-challenge", missing});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err.rfind("open " + missing + ": ", 0), 0u) << failed.err;
}

// ---- The guided run of a double-clicked signer ------------------------------------------

// A text as Wine's console draws it, as one run: tabs expanded to the next column of eight,
// line ends dropped (the console wraps at its width with the same line end a line feed
// gives), and without a question's closing space.
std::string drawn(std::string_view text) {
  constexpr std::size_t kTabStop = 8;
  std::string line;
  std::size_t column = 0;
  for (const char c : text) {
    if (c == '\n') {
      column = 0;
    } else if (c == '\t') {
      do {
        line += ' ';
      } while (++column % kTabStop != 0);
    } else {
      line += c;
      ++column;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The window's text as one run: what a person sees, without line ends.
std::string window(const e2e::PtySession& session) {
  std::string text = plainText(session.Output());
  std::erase(text, '\n');
  return text;
}

// What Explorer types for a file dragged into the window: its Windows path, in double
// quotes when it holds a space.
std::string dragged(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  std::ranges::replace(path, '/', '\\');
  return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// Each of `texts`, as drawn, appears in the window's text after the one before it.
::testing::AssertionResult inOrder(const std::string& shown,
                                   const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t found = shown.find(drawn(text), at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << text << "\" does not follow in:\n" << shown;
    }
    at = found + drawn(text).size();
  }
  return ::testing::AssertionSuccess();
}

// The window's text ends with `texts`, as drawn.
::testing::AssertionResult endsWith(const std::string& shown, const std::vector<std::string>& texts) {
  std::string ending;
  for (const std::string& text : texts) ending += drawn(text);
  if (shown.ends_with(ending)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "does not end with \"" << ending << "\":\n" << shown;
}

class GuidedWindowTest : public WindowsConsoleTest {
 protected:
  // Starts the signer as a double-click does, with `arguments` as a shortcut would give them.
  ::testing::AssertionResult startDoubleClicked(e2e::PtySession& session,
                                                const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command{kLauncher, kSigner};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (!startOnTerminal(session, command)) {
      return ::testing::AssertionFailure() << session.Failure();
    }
    return ::testing::AssertionSuccess();
  }

  // Waits for `question` and for the read behind it, then types `keys`.
  static ::testing::AssertionResult answer(e2e::PtySession& session, std::string_view question,
                                           const std::string& keys) {
    if (!session.WaitForOutput(drawn(question))) {
      return ::testing::AssertionFailure() << "no question:\n" << session.Output();
    }
    if (!session.WaitForEcho(false)) {
      return ::testing::AssertionFailure() << "the read never started";
    }
    if (!session.Type(keys)) return ::testing::AssertionFailure() << session.Failure();
    return ::testing::AssertionSuccess();
  }

  // Presses Enter once the window asks for it, and returns the exit status. Wine's console
  // turns the terminal's echo off for a read, but may not turn it on between two reads, and
  // the wait drops keys typed before its read began: Enter is pressed again until a read
  // has taken one (echo then comes back on).
  static int closeWindow(e2e::PtySession& session) {
    constexpr int kPresses = 20;
    constexpr std::chrono::milliseconds kReadTakesIt{500};
    if (!session.WaitForOutput(drawn(cli::kPressEnterLine))) return -1;
    for (int press = 0; press < kPresses; ++press) {
      if (!session.WaitForEcho(false) || !session.Type("\r")) return -1;
      if (session.WaitForEcho(true, kReadTakesIt)) break;
    }
    const int status = session.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The usage text after its first line, which names the program as it was started.
  static const std::string& usageOptions() {
    static const std::string options = [] {
      const auto shown = e2e::Run({kSigner, "-h"});
      EXPECT_EQ(shown.exitCode, 0) << shown.err;
      return shown.err.substr(shown.err.find('\n') + 1);
    }();
    return options;
  }
};

// Drag the wallet from a folder whose name holds a space and non-ASCII letters, the challenge
// from another, type the passphrase: the proof shows in the window, then the wait.
TEST_F(GuidedWindowTest, AsksForBothFilesThenSignsAndWaits) {
  const fs::path folder = dir_.path() / "Zo\xC3\xAB \xE2\x82\xAC";  // "Zoë €"
  fs::create_directories(folder);
  const std::string wallet = (folder / "wallet.json").string();
  const std::string addressLine = makeWallet(wallet);
  const std::string challenge = issue(wallet, "challenge.json");

  e2e::PtySession session;
  ASSERT_TRUE(startDoubleClicked(session));
  ASSERT_TRUE(answer(session, cli::kAskWalletFile, dragged(wallet) + " \r"));
  ASSERT_TRUE(answer(session, cli::kAskChallengeFile, dragged(challenge) + "\r"));
  ASSERT_TRUE(answer(session, e2e::kPrompt, kPassphrase + "\r"));
  EXPECT_EQ(closeWindow(session), 0) << session.Output();

  const std::string shown = window(session);
  const std::string address = addressLine.substr(0, addressLine.size() - 1);
  EXPECT_TRUE(inOrder(shown, {std::string(cli::kGuidedIntro), std::string(cli::kAskWalletFile),
                              dragged(wallet), std::string(cli::kAskChallengeFile),
                              dragged(challenge), pinproof::Notice(address), kPrompt,
                              "{\"public_key\""}));
  EXPECT_TRUE(endsWith(shown, {"\"}", std::string(cli::kGuidedProofLine),
                               std::string(cli::kPressEnterLine)}));
  EXPECT_EQ(shown.find("sswort"), std::string::npos) << "the passphrase was echoed";
  EXPECT_EQ(session.Stdout(), "") << "the proof belongs in the window";

  // The proof as the window shows it, handed to the pool's side.
  static const std::regex kProof(R"(\{"public_key":"[0-9a-f]{64}","signature":"[0-9a-f]{128}"\})");
  std::smatch proof;
  ASSERT_TRUE(std::regex_search(shown, proof, kProof)) << shown;
  expectVerifies(challenge, proof.str() + "\n", addressLine);
}

// No path, or a path that cannot be read: the command line's outcome, then the wait. The
// challenge is not asked for when the wallet's answer is missing.
TEST_F(GuidedWindowTest, NoAnswerOrAnUnreadablePathEndsAsOnTheCommandLine) {
  const std::string wallet = dir_.Path("wallet.json");
  makeWallet(wallet, true);
  const std::string missing = dir_.Path("missing.json");
  const struct {
    const char* name;
    std::vector<std::string> answers;  // to the wallet question, then the challenge question
    int status;
    std::string last;  // what the window shows before "Press Enter to close this window."
  } cases[] = {
      {"Enter alone", {"\r"}, 2, usageOptions()},
      {"spaces and an empty pair of quotes", {"  \"\" \r"}, 2, usageOptions()},
      {"Ctrl-Z, then Enter", {"\x1a\r"}, 2, usageOptions()},
      {"Ctrl-C", {"C:\\half a pa\x03"}, 2, usageOptions()},
      {"Enter alone for the challenge", {dragged(wallet) + "\r", "\r"}, 2, usageOptions()},
      {"a challenge that is not there",
       {dragged(wallet) + "\r", dragged(missing) + "\r"},
       1,
       "open " + dragged(missing) + ": File not found.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session));
    ASSERT_TRUE(answer(session, cli::kAskWalletFile, c.answers[0]));
    if (c.answers.size() > 1) {
      ASSERT_TRUE(answer(session, cli::kAskChallengeFile, c.answers[1]));
    }
    EXPECT_EQ(closeWindow(session), c.status) << session.Output();
    const std::string shown = window(session);
    EXPECT_TRUE(endsWith(shown, {c.last, std::string(cli::kPressEnterLine)}));
    if (c.answers.size() == 1) {
      EXPECT_EQ(shown.find(drawn(cli::kAskChallengeFile)), std::string::npos) << shown;
    }
  }
}

// A double-click with arguments (a shortcut, a file dropped on the program) and a start
// that is no double-click run as they always did: no question is asked.
TEST_F(GuidedWindowTest, OtherStartsAreNotGuided) {
  const std::string wallet = dir_.Path("wallet.json");
  makeWallet(wallet, true);
  const std::string challenge = issue(wallet, "challenge.json");

  {
    SCOPED_TRACE("a shortcut with both options");
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session, {"-wallet", wallet, "-challenge", challenge}));
    EXPECT_EQ(closeWindow(session), 0) << session.Output();
    const std::string shown = window(session);
    EXPECT_TRUE(endsWith(shown, {"\"}\n", std::string(cli::kPressEnterLine)}));
    EXPECT_EQ(shown.find(drawn(cli::kGuidedIntro)), std::string::npos) << shown;
  }
  {
    SCOPED_TRACE("a file dropped on the program");
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session, {wallet}));
    EXPECT_EQ(closeWindow(session), 2) << session.Output();
    const std::string shown = window(session);
    EXPECT_TRUE(shown.starts_with("Usage of ")) << shown;
    EXPECT_TRUE(endsWith(shown, {usageOptions(), std::string(cli::kPressEnterLine)}));
  }
  {
    SCOPED_TRACE("no arguments, started from a terminal");
    e2e::PtySession session;
    ASSERT_TRUE(startOnTerminal(session, {kSigner})) << session.Failure();
    const int status = session.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << e2e::DescribeStatus(status);
    const std::string shown = window(session);
    EXPECT_TRUE(shown.starts_with("Usage of ")) << shown;
    EXPECT_TRUE(endsWith(shown, {usageOptions()}));
  }
}

}  // namespace
