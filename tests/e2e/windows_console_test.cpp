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
#include <thread>

#include "cli/guided.hpp"
#include "cmd/pinproof-tool/commands.hpp"
#include "cli/line_editor.hpp"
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
const std::string kClipboardProbe = e2e::FromEnv("CLIPBOARD_PROBE");

using test_support::kSeed;
const std::string kPassphrase = "p\xC3\xA4sswort";  // "pässwort"
// The notice's text before the address.
const std::string kNoticeStart = [] {
  std::string notice = pinproof::Notice("");
  notice.pop_back();
  return notice;
}();
// Wine's console draws the prompt's closing space as a cursor movement.
const std::string kPrompt = e2e::kPrompt.substr(0, e2e::kPrompt.size() - 1);

// Console input modes (wincon.h).
constexpr unsigned kProcessedInput = 0x1;
constexpr unsigned kLineInput = 0x2;
constexpr unsigned kEchoInput = 0x4;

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
    ASSERT_FALSE(kClipboardProbe.empty()) << "set CLIPBOARD_PROBE";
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
    EXPECT_EQ(verified.out, std::string(tool::kVerifiedFor) + addressLine);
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

  // What a signing at the prompt is checked against: the wallet's address line and the
  // challenge's path.
  struct Signing {
    std::string addressLine;
    std::string challenge;
  };

  // Makes a wallet encrypted under kPassphrase and a challenge for it, starts the signer on
  // them under the console-mode probe and waits until its read has begun.
  ::testing::AssertionResult startAtPrompt(e2e::PtySession& session, Signing& signing) {
    const std::string wallet = dir_.Path("enc.json");
    signing = {makeWallet(wallet), issue(wallet, "c.json")};
    if (!startOnTerminal(session,
                         {kProbe, kSigner, "-wallet", wallet, "-challenge", signing.challenge})) {
      return ::testing::AssertionFailure() << session.Failure();
    }
    if (!session.WaitForOutput(kPrompt)) return ::testing::AssertionFailure() << session.Failure();
    if (!session.WaitForEcho(false)) return ::testing::AssertionFailure() << "the read never started";
    return ::testing::AssertionSuccess();
  }

  // Waits for the end of the run in `session`, which must exit with `code`.
  static ::testing::AssertionResult exitsWith(e2e::PtySession& session, int code) {
    const int status = session.Wait();
    if (WIFEXITED(status) && WEXITSTATUS(status) == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << e2e::DescribeStatus(status) << "\n" << session.Output();
  }

  test_support::TempDir dir_{"windows_console"};
};

TEST_F(WindowsConsoleTest, TypedPassphraseUnlocksAndTheConsoleModeComesBack) {
  e2e::PtySession session;
  Signing signing;
  ASSERT_TRUE(startAtPrompt(session, signing));
  // "0" then DEL, which the console delivers as backspace; the typed "ä" arrives as UTF-16.
  session.Type("p\xC3\xA4ssw0\x7f" "ort\r");
  ASSERT_TRUE(exitsWith(session, 0));

  const std::string& screen = session.Output();
  EXPECT_NE(screen.find(kNoticeStart), std::string::npos) << screen;  // the dot as UTF-8
  EXPECT_EQ(screen.find("sswort"), std::string::npos) << "the passphrase was echoed";

  std::string out = session.Stdout();
  ConsoleModes modes;
  ASSERT_TRUE(takeModes(out, modes)) << out;
  expectVerifies(signing.challenge, out, signing.addressLine);
  EXPECT_EQ(modes.before & (kLineInput | kEchoInput), kLineInput | kEchoInput);
  EXPECT_EQ(modes.during & (kProcessedInput | kLineInput | kEchoInput), kProcessedInput)
      << std::hex << modes.during;
  EXPECT_EQ(modes.after, modes.before) << std::hex << modes.after;
}

TEST_F(WindowsConsoleTest, CtrlZFirstIsEndOfInput) {
  e2e::PtySession session;
  Signing signing;
  ASSERT_TRUE(startAtPrompt(session, signing));
  session.Type("\x1a");
  ASSERT_TRUE(exitsWith(session, 1));
  const std::string screen = e2e::Readable(session.Output());
  const std::string ending = kPrompt + "\n" + e2e::Line(cli::kEndOfInputMessage);
  ASSERT_GE(screen.size(), ending.size());
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending) << screen;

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
  ASSERT_TRUE(exitsWith(session, 1));
  EXPECT_NE(session.Output().find(cli::kNotInteractiveMessage),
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
// then line ends and spaces dropped (the console wraps at its width with the same line end
// a line feed gives, and the guided run wraps its texts at spaces).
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
  std::erase(line, ' ');
  return line;
}

// The window's text as one run: what a person sees, without line ends and spaces.
std::string window(const e2e::PtySession& session) {
  std::string text = e2e::Readable(session.Output());
  std::erase(text, '\n');
  std::erase(text, ' ');
  return text;
}

// Whether the window may still come to show `wanted` (as drawn): the text begins a line, so
// it must begin at one of the last few line starts, or more output could not complete it.
// Wine wraps at the window's width, so a text spans about its length over the narrowest
// width in lines.
bool mayStillShow(const e2e::PtySession& session, const std::string& wanted) {
  constexpr std::size_t kNarrowestLine = 20;
  const std::string plain = e2e::Readable(session.Output());
  std::size_t starts = wanted.size() / kNarrowestLine + 2;
  for (std::size_t end = plain.size();;) {
    const std::size_t newline = end == 0 ? std::string::npos : plain.rfind('\n', end - 1);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    std::string from = plain.substr(start);
    std::erase(from, '\n');
    std::erase(from, ' ');
    if (wanted.starts_with(from) || from.find(wanted) != std::string::npos) return true;
    if (--starts == 0 || start == 0) return false;
    end = newline;
  }
}

// A Linux path as Windows names it.
std::string windowsPath(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  std::ranges::replace(path, '/', '\\');
  return path;
}

// What Explorer types for a file dragged into the window: its Windows path, in double
// quotes when it holds a space.
std::string dragged(const std::string& linuxPath) {
  const std::string path = windowsPath(linuxPath);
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
  // Starts the signer as a double-click does, with `arguments` as a shortcut or a drop would
  // give them, from `launcher` (the double-click launcher under one of its names).
  ::testing::AssertionResult startDoubleClicked(e2e::PtySession& session,
                                                const std::vector<std::string>& arguments = {},
                                                const std::string& launcher = kLauncher) {
    std::vector<std::string> command{launcher, kSigner};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (!startOnTerminal(session, command)) {
      return ::testing::AssertionFailure() << session.Failure();
    }
    return ::testing::AssertionSuccess();
  }

  // Waits until the window has shown `text` `times` times, as drawn. Fails as soon as the
  // window has settled on a last line that `text` cannot continue, showing both.
  static ::testing::AssertionResult waitShown(e2e::PtySession& session, std::string_view text,
                                              std::size_t times = 1) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kPump{50};
    const std::string wanted = drawn(text);
    const auto deadline = Clock::now() + e2e::PtySession::kTimeout;
    auto changed = Clock::now();
    std::string shown = window(session);
    for (;;) {
      std::size_t seen = 0;
      for (std::size_t at = shown.find(wanted); at != std::string::npos;
           at = shown.find(wanted, at + wanted.size())) {
        ++seen;
      }
      if (seen >= times) return ::testing::AssertionSuccess();
      const bool settled = Clock::now() - changed >= e2e::PtySession::kSettle;
      if (Clock::now() >= deadline || (settled && !mayStillShow(session, wanted))) {
        return ::testing::AssertionFailure()
               << "waited for \"" << wanted << "\" (showing " << times << ")"
               << (settled ? "; the window settled on other text" : "; not within the timeout")
               << "; the window shows:\n" << shown;
      }
      (void)session.WaitForOutput("\x01", kPump);  // collects what the program wrote meanwhile
      std::string now = window(session);
      if (now != shown) changed = Clock::now();
      shown = std::move(now);
    }
  }

  // Waits for `question` (its `times`th showing) and for the read behind it, then types `keys`.
  static ::testing::AssertionResult answer(e2e::PtySession& session, std::string_view question,
                                           const std::string& keys, std::size_t times = 1) {
    if (auto shown = waitShown(session, question, times); !shown) return shown;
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
    if (auto shown = waitShown(session, cli::kPressEnterLine); !shown) {
      ADD_FAILURE() << shown.message();
      return -1;
    }
    for (int press = 0; press < kPresses; ++press) {
      if (!session.WaitForEcho(false) || !session.Type("\r")) return -1;
      if (session.WaitForEcho(true, kReadTakesIt)) break;
    }
    const int status = session.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The double-click launcher under another program's name.
  std::string launcherNamed(const std::string& name) {
    const fs::path copy = dir_.path() / name;
    fs::copy_file(kLauncher, copy, fs::copy_options::overwrite_existing);
    return copy.string();
  }

  // What the clipboard holds now, read by a Windows program of its own.
  static std::string clipboard() {
    const auto read = e2e::Run({kClipboardProbe});
    EXPECT_EQ(read.exitCode, 0) << "no text on the clipboard";
    return read.out;
  }

  // The proof shown in the window, checked by the pool's side and against the clipboard.
  void expectProof(const e2e::PtySession& session, const std::string& challenge,
                   const std::string& addressLine) {
    static const std::regex kProof(
        R"(\{"public_key":"[0-9a-f]{64}","signature":"[0-9a-f]{128}"\})");
    const std::string shown = window(session);
    std::smatch proof;
    ASSERT_TRUE(std::regex_search(shown, proof, kProof)) << shown;
    expectVerifies(challenge, proof.str() + "\n", addressLine);
    EXPECT_EQ(clipboard(), proof.str());
    EXPECT_TRUE(endsWith(shown, {std::string(cli::kProofBegins), proof.str(),
                                 std::string(cli::kProofEnds), std::string(cli::kProofOnClipboard),
                                 std::string(cli::kPressEnterLine)}));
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
// from another, type the passphrase: the proof shows in the window, set off and on the
// clipboard, then the wait, which Ctrl+C does not end. The same from a browser's download
// list and from an archive tool, which give the program a console of its own as Explorer does.
TEST_F(GuidedWindowTest, AsksForBothFilesThenSignsAndWaits) {
  const fs::path folder = dir_.path() / "Zo\xC3\xAB \xE2\x82\xAC";  // "Zoë €"
  fs::create_directories(folder);
  const std::string wallet = (folder / "wallet.json").string();
  const std::string addressLine = makeWallet(wallet);
  const std::string address = addressLine.substr(0, addressLine.size() - 1);

  for (const std::string& launcher :
       {kLauncher, launcherNamed("browser.exe"), launcherNamed("archiver.exe")}) {
    SCOPED_TRACE(launcher);
    const std::string challenge = issue(wallet, "challenge.json");
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session, {}, launcher));
    ASSERT_TRUE(answer(session, cli::kAskWalletFile, dragged(wallet) + " \r"));
    ASSERT_TRUE(answer(session, cli::kAskChallengeFile, dragged(challenge) + "\r"));
    ASSERT_TRUE(answer(session, e2e::kPrompt, kPassphrase + "\r"));
    ASSERT_TRUE(waitShown(session, cli::kPressEnterLine)) << session.Output();
    if (launcher == kLauncher) {
      // Ctrl+C, the key that copies, leaves the window open after a proof.
      ASSERT_TRUE(session.WaitForEcho(false));
      ASSERT_TRUE(session.Type("\x03"));
      ASSERT_TRUE(e2e::WaitUntilSignalsTaken(session.Pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds{500});
      const char state = e2e::ProcessState(session.Pid());
      EXPECT_TRUE(state != '?' && state != 'Z') << "Ctrl+C closed the window";
    }
    EXPECT_EQ(closeWindow(session), 0) << session.Output();

    const std::string shown = window(session);
    EXPECT_TRUE(inOrder(shown, {std::string(cli::kGuidedIntro), std::string(cli::kAskWalletFile),
                                dragged(wallet), std::string(cli::kAskChallengeFile),
                                dragged(challenge), pinproof::Notice(address),
                                "The challenge expires at", std::string(cli::kPassphraseHidden),
                                kPrompt}));
    EXPECT_EQ(shown.find("sswort"), std::string::npos) << "the passphrase was echoed";
    EXPECT_EQ(session.Stdout(), "") << "the proof belongs in the window";
    expectProof(session, challenge, addressLine);
  }
}

// Both files dropped on the program, in either order, sign at once; after a wrong
// passphrase the holder tries again and the second try signs.
TEST_F(GuidedWindowTest, DroppedFilesAndASecondTry) {
  const std::string wallet = dir_.Path("wallet.json");
  const std::string addressLine = makeWallet(wallet);
  for (const bool challengeFirst : {false, true}) {
    SCOPED_TRACE(challengeFirst ? "challenge, then wallet" : "wallet, then challenge");
    const std::string challenge = issue(wallet, "challenge.json");
    std::vector<std::string> dropped{windowsPath(wallet), windowsPath(challenge)};
    if (challengeFirst) std::swap(dropped[0], dropped[1]);
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session, dropped));
    ASSERT_TRUE(answer(session, e2e::kPrompt, "wrong\r"));
    ASSERT_TRUE(answer(session, cli::kAskTryAgain, "y\r"));
    ASSERT_TRUE(answer(session, e2e::kPrompt, kPassphrase + "\r", 2));
    EXPECT_EQ(closeWindow(session), 0) << session.Output();
    const std::string shown = window(session);
    EXPECT_TRUE(inOrder(shown, {"Wallet file: " + windowsPath(wallet),
                                "Challenge file: " + windowsPath(challenge), kPrompt,
                                "could not unlock the matching wallet",
                                std::string(cli::kAskTryAgain), kPrompt}));
    EXPECT_EQ(shown.find(drawn(cli::kAskWalletFile)), std::string::npos) << shown;
    expectProof(session, challenge, addressLine);
  }
}

// No path ends the run as on the command line, then the wait; a path that names no file of
// the kind asked for is said at once and asked again. The challenge is not asked for when
// the wallet's answer is missing.
TEST_F(GuidedWindowTest, NoAnswerEndsAsOnTheCommandLineAndAWrongPathIsAskedAgain) {
  const std::string wallet = dir_.Path("wallet.json");
  makeWallet(wallet, true);
  const std::string missing = dir_.Path("missing.json");
  const std::string kWallet(cli::kAskWalletFile);
  const std::string kChallenge(cli::kAskChallengeFile);
  const struct {
    const char* name;
    std::vector<std::tuple<std::string, std::string, std::size_t>> answers;  // question, keys, showing
    std::string last;  // what the window shows before "Press Enter to close this window."
  } cases[] = {
      {"Enter alone", {{kWallet, "\r", 1}}, usageOptions()},
      {"spaces and an empty pair of quotes", {{kWallet, "  \"\" \r", 1}}, usageOptions()},
      {"Ctrl-Z, then Enter", {{kWallet, "\x1a\r", 1}}, usageOptions()},
      {"Ctrl-C", {{kWallet, "C:\\half a pa\x03", 1}}, usageOptions()},
      {"Enter alone for the challenge", {{kWallet, dragged(wallet) + "\r", 1}, {kChallenge, "\r", 1}},
       usageOptions()},
      {"a challenge that is not there, then Enter",
       {{kWallet, dragged(wallet) + "\r", 1},
        {kChallenge, dragged(missing) + "\r", 1},
        {kChallenge, "\r", 2}},
       usageOptions()},
      {"the wallet given for the challenge, then Enter",
       {{kWallet, dragged(wallet) + "\r", 1},
        {kChallenge, dragged(wallet) + "\r", 1},
        {kChallenge, "\r", 2}},
       usageOptions()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session));
    for (const auto& [question, keys, times] : c.answers) {
      ASSERT_TRUE(answer(session, question, keys, times));
    }
    EXPECT_EQ(closeWindow(session), 2) << session.Output();
    const std::string shown = window(session);
    EXPECT_TRUE(endsWith(shown, {c.last, std::string(cli::kPressEnterLine)}));
    if (c.answers.size() == 1) {
      EXPECT_EQ(shown.find(drawn(cli::kAskChallengeFile)), std::string::npos) << shown;
    }
  }
}

// A double-click with arguments that are no dropped files (a shortcut with options, an
// option among files) and a start that is no double-click run as they always did: no
// question is asked.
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
    SCOPED_TRACE("a file and an option");
    e2e::PtySession session;
    ASSERT_TRUE(startDoubleClicked(session, {wallet, "-h"}));
    EXPECT_EQ(closeWindow(session), 2) << session.Output();
    const std::string shown = window(session);
    EXPECT_TRUE(shown.starts_with("Usageof")) << shown;  // spaces dropped, as drawn
    EXPECT_TRUE(endsWith(shown, {usageOptions(), std::string(cli::kPressEnterLine)}));
  }
  {
    SCOPED_TRACE("no arguments, started from a terminal");
    e2e::PtySession session;
    ASSERT_TRUE(startOnTerminal(session, {kSigner})) << session.Failure();
    const int status = session.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << e2e::DescribeStatus(status);
    const std::string shown = window(session);
    EXPECT_TRUE(shown.starts_with("Usageof")) << shown;  // spaces dropped, as drawn
    EXPECT_TRUE(endsWith(shown, {usageOptions()}));
  }
}

}  // namespace
