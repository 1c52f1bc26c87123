// challenge-signer typed into on a pseudo-terminal: the passphrase prompt as the wallet
// holder meets it, with wallets, challenges and verification from pinproof-tool.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "pty_session.hpp"
#include "run_process.hpp"
#include "../support/temp_dir.hpp"
#include "../support/test_keys.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kSigner = CHALLENGE_SIGNER_PATH;
const std::string kTool = PINPROOF_TOOL_PATH;
const std::string kPrompt = "Local wallet passphrase: ";
using test_support::kSeed;

// On the terminal every line feed of standard error shows as CR LF.
std::string onTerminal(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

struct Wallet {
  std::string path;
  std::string notice;  // the address notice, as written to standard error
};

class SignerOnTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test_support::TempDir>("signer_pty");
    locked_ = makeWallet("locked.json", "secret");
    accented_ = makeWallet("accented.json", "caf\xC3\xA9");
    clear_ = makeWallet("clear.json", std::nullopt);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string write(const std::string& name, const std::string& content) {
    return dir_->Write(name, content);
  }

  // An encrypted wallet with small Argon2id parameters, or one with the key in the clear.
  static Wallet makeWallet(const std::string& name, const std::optional<std::string>& passphrase) {
    const std::string path = dir_->Path(name);
    std::vector<std::string> argv = {kTool, "wallet", "-out", path, "-seed", kSeed};
    if (passphrase) {
      argv.insert(argv.end(), {"-encrypt", "-time", "1", "-memory", "64", "-threads", "1",
                               "-passphrase-file", write(name + ".pass", *passphrase)});
    }
    const e2e::RunResult made = e2e::Run(argv);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    std::string address = made.out;
    if (!address.empty() && address.back() == '\n') address.pop_back();
    return {path, "KELVARO Quenara PPLNS \xC2\xB7 first payout PIN for " + address + "\n"};
  }

  static std::string issue(const Wallet& wallet, const std::string& ttl = "600") {
    static int issued = 0;
    const e2e::RunResult made = e2e::Run({kTool, "issue", "-wallet", wallet.path, "-ttl", ttl});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return write("challenge" + std::to_string(++issued) + ".json", made.out);
  }

  static void startSigner(e2e::PtySession& session, const Wallet& wallet,
                          const std::string& challenge, const e2e::PtyOptions& options = {}) {
    ASSERT_TRUE(session.Start({kSigner, "-wallet", wallet.path, "-challenge", challenge}, options))
        << session.Failure();
  }

  static void expectVerifies(const std::string& challenge, const std::string& proof) {
    const e2e::RunResult verified =
        e2e::Run({kTool, "verify", "-challenge", challenge, "-proof", write("proof.json", proof)});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
  }

  static void expectEchoRestored(const e2e::PtySession& session) {
    const termios settings = session.Settings();
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
  }

  static inline std::unique_ptr<test_support::TempDir> dir_;
  static inline Wallet locked_;
  static inline Wallet accented_;
  static inline Wallet clear_;
};

TEST_F(SignerOnTerminal, UnlocksWithWhatIsTyped) {
  struct Case {
    const char* name;
    const Wallet& wallet;
    std::string keys;
    std::string errorLine;  // empty when a proof is expected
  };
  const Case cases[] = {
      {"the right passphrase", locked_, "secret\r", ""},
      {"typing with a backspace", locked_, "secrex\x7ft\r", ""},
      {"a non-ASCII passphrase", accented_, "caf\xC3\xA9\r", ""},
      {"a wrong passphrase", locked_, "Secret\r", "could not unlock the matching wallet\n"},
      {"Ctrl-D first", locked_, "\x04", "EOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string challenge = issue(c.wallet);
    e2e::PtySession session;
    startSigner(session, c.wallet, challenge);
    ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Output();
    ASSERT_TRUE(session.WaitForEcho(false));
    session.Type(c.keys);
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(session.Output(), onTerminal(c.wallet.notice + kPrompt + "\n" + c.errorLine));
    expectEchoRestored(session);
    if (c.errorLine.empty()) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      expectVerifies(challenge, session.Stdout());
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(session.Stdout(), "");
    }
  }
}

TEST_F(SignerOnTerminal, RefusesAChallengeThatLapsesDuringThePrompt) {
  const std::string challenge = issue(locked_, "2");
  e2e::PtySession session;
  startSigner(session, locked_, challenge);
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Output();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  session.Type("secret\r");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Output(),
            onTerminal(locked_.notice + kPrompt + "\nexpired or invalid PIN challenge\n"));
}

TEST_F(SignerOnTerminal, RefusesStandardInputThatIsNoTerminalAfterTheNotice) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const std::string waiting = "secret\n";
  ASSERT_EQ(::write(pipeFds[1], waiting.data(), waiting.size()),
            static_cast<ssize_t>(waiting.size()));
  ::close(pipeFds[1]);
  const int devNull = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(devNull, 0);
  const std::string challenge = issue(locked_);

  for (const int input : {devNull, pipeFds[0]}) {
    SCOPED_TRACE(input == devNull ? "/dev/null" : "a pipe");
    e2e::PtySession session;
    startSigner(session, locked_, challenge, {.stdinFd = input});
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_EQ(session.Output(),
              onTerminal(locked_.notice + "unlock the wallet in an interactive terminal\n"));
  }
  std::string left(64, '\0');
  const ssize_t got = ::read(pipeFds[0], left.data(), left.size());
  EXPECT_EQ(left.substr(0, got > 0 ? static_cast<std::size_t>(got) : 0), waiting);
  ::close(pipeFds[0]);

  // A wallet with its key in the clear needs no terminal at all.
  const std::string clearChallenge = issue(clear_);
  e2e::PtySession session;
  startSigner(session, clear_, clearChallenge, {.stdinFd = devNull});
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(session.Output(), onTerminal(clear_.notice));
  expectVerifies(clearChallenge, session.Stdout());
  ::close(devNull);
}

TEST_F(SignerOnTerminal, GivesTheTerminalBackWhenCtrlCEndsIt) {
  e2e::PtySession session;
  startSigner(session, locked_, issue(locked_));
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Output();
  ASSERT_TRUE(session.WaitForEcho(false));
  session.Type("sec\x03");
  const int status = session.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Output(), onTerminal(locked_.notice + kPrompt));
  expectEchoRestored(session);
}

}  // namespace
