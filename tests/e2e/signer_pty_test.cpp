// challenge-signer typed into on a pseudo-terminal: the passphrase prompt as the wallet
// holder meets it, with wallets, challenges and verification from pinproof-tool (one wallet
// is sealed here: its passphrase is longer than the tool reads from a file).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "base/hex.hpp"
#include "base/instant.hpp"
#include "cmd/pinproof-tool/commands.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "pty_session.hpp"
#include "cli/line_editor.hpp"
#include "programs.hpp"
#include "signer/sign.hpp"
#include "run_process.hpp"
#include "../support/temp_dir.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/signing_run.hpp"

namespace {

using e2e::kSigner;
using e2e::kTool;
using e2e::kPrompt;

namespace fs = std::filesystem;

using test_support::kPublic;
using test_support::kSeed;

// A megabyte of letters and digits in no repeating pattern, so a lost or doubled stretch
// changes it; none of them is a key the terminal or the prompt acts on.
std::string megabytePassphrase() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text(1 << 20, ' ');
  std::uint32_t state = 1;
  for (char& c : text) {
    state = state * 1664525u + 1013904223u;
    c = kAlphabet[(state >> 24) % kAlphabet.size()];
  }
  return text;
}

using e2e::OnTerminal;

struct Wallet {
  std::string path;
  std::string notice;  // the address notice, as written to standard error
};

class SignerOnTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (e2e::UnderRunner()) return;  // every test skips
    dir_ = std::make_unique<test_support::TempDir>("signer_pty");
    locked_ = makeWallet("locked.json", "secret");
    accented_ = makeWallet("accented.json", "caf\xC3\xA9");
    clear_ = makeWallet("clear.json", std::nullopt);
    wideLanes_ =
        makeWallet("wide.json", "secret", {"-time", "1", "-memory", "1", "-threads", "255"});
    roomy_ = makeWallet("roomy.json", "secret", {"-time", "1", "-memory", "32768", "-threads", "2"});
    largeArea_ = rewritten(locked_, "large.json",
                           [](keystore::KDFParams& kdf) { kdf.Memory = 256 << 10; });
    hugeMemory_ = rewritten(locked_, "huge.json",
                            [](keystore::KDFParams& kdf) { kdf.Memory = 4294967295; });
    endlessPasses_ = rewritten(locked_, "endless.json",
                               [](keystore::KDFParams& kdf) { kdf.Time = 4294967295; });
    longestPasses_ = rewritten(locked_, "longest.json", [](keystore::KDFParams& kdf) {
      kdf.Time = static_cast<std::uint32_t>(keystore::kMaxKDFPassKiB / kdf.Memory);
    });
    longPassphrase_ = makeWalletHere("long.json", megabytePassphrase());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    if (e2e::UnderRunner()) {
      GTEST_SKIP() << "a POSIX terminal; windows_console_test types into Wine's console";
    }
  }

  static std::string write(const std::string& name, const std::string& content) {
    return dir_->Write(name, content);
  }

  // An encrypted wallet with small Argon2id parameters unless others are given, or one with
  // the key in the clear.
  static Wallet makeWallet(const std::string& name, const std::optional<std::string>& passphrase,
                           const std::vector<std::string>& argon2 = {"-time", "1", "-memory",
                                                                     "64", "-threads", "1"}) {
    const std::string path = dir_->Path(name);
    std::vector<std::string> argv = {kTool, "wallet", "-out", path, "-seed", kSeed};
    if (passphrase) {
      argv.push_back("-encrypt");
      argv.insert(argv.end(), argon2.begin(), argon2.end());
      argv.insert(argv.end(), {"-passphrase-file", write(name + ".pass", *passphrase)});
    }
    const e2e::RunResult made = e2e::Run(argv);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    std::string address = made.out;
    if (!address.empty() && address.back() == '\n') address.pop_back();
    return {path, pinproof::Notice(address)};
  }

  // A copy of the encrypted `wallet` with its Argon2id parameters changed by `change`.
  template <class Change>
  static Wallet rewritten(const Wallet& wallet, const std::string& name, Change change) {
    auto loaded = keystore::LoadFromFile(wallet.path);
    EXPECT_TRUE(loaded && loaded->Crypto) << wallet.path;
    if (!loaded || !loaded->Crypto) return wallet;
    change(loaded->Crypto->KDFParams);
    return {write(name, std::string(keystore::Encode(*loaded).view())), wallet.notice};
  }

  // The locked wallet's key under `passphrase`, sealed here: pinproof-tool reads a passphrase
  // file of 4 KiB at most.
  static Wallet makeWalletHere(const std::string& name, const std::string& passphrase) {
    return {write(name, test_support::encryptedWallet(passphrase)), locked_.notice};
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
  static inline Wallet wideLanes_;       // 255 lanes in the least memory
  static inline Wallet roomy_;           // 32 MiB in 2 lanes, made ready while typing
  static inline Wallet largeArea_;       // 256 MiB asked for (its key seals under 64 KiB)
  static inline Wallet hugeMemory_;      // 4 TiB of Argon2id memory asked for
  static inline Wallet endlessPasses_;   // 2^32 - 1 Argon2id passes asked for
  static inline Wallet longestPasses_;   // passes times memory at its bound: minutes
  static inline Wallet longPassphrase_;  // locked under a megabyte passphrase
};

TEST_F(SignerOnTerminal, UnlocksWithWhatIsTyped) {
  struct Case {
    const char* name;
    const Wallet& wallet;
    std::string keys;
    std::string errorLine;  // empty when a proof is expected
    e2e::PtyOptions options = {};
  };
  const Case cases[] = {
      {"the right passphrase", locked_, "secret\r", ""},
      // Another program left the terminal so: the prompt waits all the same.
      {"a terminal left non-blocking", locked_, "secret\r", "", {.nonBlocking = true}},
      {"typing with a backspace", locked_, "secrex\x7ft\r", ""},
      {"a non-ASCII passphrase", accented_, "caf\xC3\xA9\r", ""},
      {"a wrong passphrase", locked_, "Secret\r", e2e::Line(signer::kCannotUnlock)},
      {"Ctrl-D first", locked_, "\x04", e2e::Line(cli::kEndOfInputMessage)},
      {"255 lanes in the least memory", wideLanes_, "secret\r", ""},
      {"32 MiB in 2 lanes", roomy_, "secret\r", ""},
      // Typed before the 256 MiB are ready: the prompt ends, the area goes with the run.
      {"Ctrl-D while the work area is made ready", largeArea_, "\x04", e2e::Line(cli::kEndOfInputMessage)},
      // The terminal queues a few KiB at most: this arrives only as the program reads it.
      {"a megabyte typed in", longPassphrase_, megabytePassphrase() + "\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string challenge = issue(c.wallet);
    e2e::PtySession session;
    startSigner(session, c.wallet, challenge, c.options);
    const int flags = session.TerminalFlags();
    ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
    ASSERT_TRUE(session.WaitForEcho(false));
    // A megabyte takes seconds to go through the terminal; the limit only catches a hang.
    ASSERT_TRUE(session.Type(c.keys, std::chrono::seconds{60})) << session.Failure();
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(session.Output(), OnTerminal(c.wallet.notice + kPrompt + "\n" + c.errorLine));
    expectEchoRestored(session);
    EXPECT_EQ(session.TerminalFlags(), flags);
    if (c.errorLine.empty()) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      expectVerifies(challenge, session.Stdout());
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(session.Stdout(), "");
    }
  }
}

// Enter at both of pinproof-tool's prompts: -encrypt refuses to seal the key under nothing.
TEST_F(SignerOnTerminal, ToolRefusesToEncryptUnderAnEmptyTypedPassphrase) {
  const std::string path = dir_->Path("typed_empty.json");
  e2e::PtySession session;
  ASSERT_TRUE(session.Start({kTool, "wallet", "-out", path, "-encrypt", "-time", "1", "-memory",
                             "64", "-threads", "1"}))
      << session.Failure();
  for (const char* prompt : {"New wallet passphrase: ", "Repeat the passphrase: "}) {
    ASSERT_TRUE(session.WaitForOutput(prompt)) << session.Output();
    ASSERT_TRUE(session.WaitForEcho(false));
    ASSERT_TRUE(session.Type("\r")) << session.Failure();
  }
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(session.Output().find(OnTerminal(std::string(tool::kEmptyPassphrase) + "\n")),
            std::string::npos)
      << session.Output();
  EXPECT_FALSE(std::filesystem::exists(path)) << "a wallet was sealed under an empty passphrase";
}

// libgcrypt's FIPS mode leaves opening an encrypted wallet (AES-256-GCM) to it: the typed
// passphrase unlocks the wallet and the proof verifies.
TEST_F(SignerOnTerminal, UnlocksWithLibgcryptInFipsMode) {
  const std::string challenge = issue(locked_);
  ::setenv("LIBGCRYPT_FORCE_FIPS_MODE", "1", 1);
  e2e::PtySession session;
  startSigner(session, locked_, challenge);
  ::unsetenv("LIBGCRYPT_FORCE_FIPS_MODE");
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.Type("secret\r")) << session.Failure();
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << session.Output();
  EXPECT_EQ(session.Output(), OnTerminal(locked_.notice + kPrompt + "\n"));
  expectVerifies(challenge, session.Stdout());
}

// The limits of a running process as /proc shows them; "Max core file size" is the line of
// interest, e.g. "Max core file size        0                    0                    bytes".
std::string limitLine(pid_t pid, const std::string& name) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind(name, 0) == 0) return line;
  }
  return "";
}

// Seen from outside, the state the program is in while it holds the passphrase. (Turning
// dumps off is tested on its own in base; libgcrypt's secure memory zeroes the core limit
// too, so this also guards against both going away, not against either alone.)
TEST_F(SignerOnTerminal, WaitsForThePassphraseWithCoreDumpsOff) {
  // The program inherits the largest core limit allowed, so a zero can only be its own doing.
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max == 0) GTEST_SKIP() << "core dumps are already off for every process here";
  core.rlim_cur = core.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
  e2e::PtySession session;
  const std::string challenge = issue(locked_);
  startSigner(session, locked_, challenge);
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  const std::string line = limitLine(session.Pid(), "Max core file size");
  std::istringstream fields(line.substr(std::string("Max core file size").size()));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << line;
  EXPECT_EQ(hard, "0") << line;
  ASSERT_TRUE(session.WaitForEcho(false));
  session.Type("secret\r");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expectVerifies(challenge, session.Stdout());
}

// The lifetime leaves room for a slow start (under Valgrind, seconds); the passphrase is
// typed only once the clock has passed the challenge's own expiry.
TEST_F(SignerOnTerminal, RefusesAChallengeThatLapsesDuringThePrompt) {
  const std::string challenge = issue(locked_, "10");
  const auto expiry = [&]() -> std::optional<base::Instant> {
    std::ifstream in(challenge, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto decoded = pinproof::DecodeChallenge(text);
    if (!decoded) return std::nullopt;
    const auto parsed = base::ParseRfc3339(decoded->ExpiresAt);
    return parsed ? std::optional(*parsed) : std::nullopt;
  }();
  ASSERT_TRUE(expiry) << "the issued challenge has no readable expiry";
  e2e::PtySession session;
  startSigner(session, locked_, challenge);
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  while (!(*expiry < base::Instant::Now())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  session.Type("secret\r");
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Output(),
            OnTerminal(locked_.notice + kPrompt + "\n" + e2e::Line(pinproof::kExpiredChallenge)));
}

TEST_F(SignerOnTerminal, RefusesStandardInputThatIsNoTerminalAfterTheNotice) {
  const std::string waiting = "secret\n";
  const e2e::NonTerminalInputs inputs(waiting);
  ASSERT_GE(inputs.DevNull(), 0);
  ASSERT_GE(inputs.Pipe(), 0);
  const std::string challenge = issue(locked_);

  for (const int input : {inputs.DevNull(), inputs.Pipe()}) {
    SCOPED_TRACE(input == inputs.DevNull() ? "/dev/null" : "a pipe");
    e2e::PtySession session;
    startSigner(session, locked_, challenge, {.stdinFd = input});
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_EQ(session.Output(),
              OnTerminal(locked_.notice + e2e::Line(cli::kNotInteractiveMessage)));
  }
  EXPECT_EQ(inputs.Left(), waiting);

  // A wallet with its key in the clear needs no terminal at all.
  const std::string clearChallenge = issue(clear_);
  e2e::PtySession session;
  startSigner(session, clear_, clearChallenge, {.stdinFd = inputs.DevNull()});
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(session.Output(), OnTerminal(clear_.notice));
  expectVerifies(clearChallenge, session.Stdout());
}

TEST_F(SignerOnTerminal, GivesTheTerminalBackWhenCtrlCEndsIt) {
  e2e::PtySession session;
  startSigner(session, locked_, issue(locked_));
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
  session.Type("sec\x03");
  const int status = session.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(session.Stdout(), "");
  EXPECT_EQ(session.Output(), OnTerminal(locked_.notice + kPrompt));
  expectEchoRestored(session);
}

// A wallet that could never be unlocked (more memory than the machine has, or more passes
// than anyone can wait for) is refused before the notice: nothing is asked, nothing typed.
TEST_F(SignerOnTerminal, RefusesAWalletThatCouldNeverOpenBeforeThePrompt) {
  for (const Wallet* wallet : {&hugeMemory_, &endlessPasses_}) {
    SCOPED_TRACE(wallet->path);
    e2e::PtySession session;
    startSigner(session, *wallet, issue(*wallet));
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.Stdout(), "");
    EXPECT_EQ(session.Output(), OnTerminal(e2e::Line(signer::kCannotUnlock)));
    expectEchoRestored(session);
  }
}

// A wallet at the bound asks for minutes of Argon2id passes; Ctrl-C still ends the
// derivation, and the terminal is back as it was.
TEST_F(SignerOnTerminal, CtrlCEndsALongDerivation) {
  e2e::PtySession session;
  startSigner(session, longestPasses_, issue(longestPasses_));
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
  ASSERT_TRUE(session.Type("secret\r")) << session.Failure();
  // The line feed after the prompt comes once the passphrase is read and the terminal restored.
  ASSERT_TRUE(session.WaitForOutput(OnTerminal(kPrompt + "\n"))) << session.Failure();
  ASSERT_TRUE(session.Type("\x03")) << session.Failure();
  const int status = session.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(session.Stdout(), "");
  // Echo is on again, so the terminal shows the Ctrl-C it turns into a signal.
  EXPECT_EQ(session.Output(), OnTerminal(longestPasses_.notice + kPrompt + "\n^C"));
  expectEchoRestored(session);
}

}  // namespace
