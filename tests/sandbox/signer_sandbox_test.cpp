// challenge-signer in its sandbox: the filter is in force while the prompt waits and is in
// place before the challenge is decoded, and what a holder sees at the terminal (a stop
// and resume, a closed standard output, an unreadable challenge) is as it always was.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pinproof/pinproof.hpp"
#include "pty_session.hpp"
#include "programs.hpp"
#include "run_process.hpp"
#include "../support/signing_run.hpp"
#include "../support/temp_dir.hpp"
#include "../support/test_keys.hpp"

namespace {

using e2e::kSigner;
using e2e::kTool;
using e2e::kPrompt;

constexpr bool kSandboxBuilt = SANDBOX_ON != 0;

// The value of a "Name:\tvalue" line of /proc/PID/status, or "" when there is none.
std::string statusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      std::istringstream rest(line.substr(name.size() + 1));
      std::string value;
      rest >> value;
      return value;
    }
  }
  return "";
}

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The index of the first line at or after `from` that holds `text` and ends in `result`;
// npos when none does.
std::size_t findLine(const std::vector<std::string>& all, const std::string& text,
                     std::size_t from = 0, const std::string& result = "") {
  for (std::size_t i = from; i < all.size(); ++i) {
    if (all[i].find(text) != std::string::npos && all[i].ends_with(result)) return i;
  }
  return std::string::npos;
}

// The program makes itself non-dumpable, so reading it (strace's strings, its own
// /proc/self/mem) takes CAP_SYS_PTRACE over it: root has that, and so does any user in a
// user namespace of its own, where the command then runs with the same files. Nothing when
// neither is to be had.
std::optional<std::vector<std::string>> withRightsToReadIt(std::vector<std::string> argv) {
  if (::geteuid() == 0) return argv;
  static const bool userNamespace =
      std::system("unshare --map-root-user true >/dev/null 2>&1") == 0;
  if (!userNamespace) return std::nullopt;
  argv.insert(argv.begin(), {"unshare", "--map-root-user"});
  return argv;
}

constexpr const char* kNoRightsToReadIt =
    "needs root or a user namespace: the program makes itself non-dumpable, and reading it "
    "takes CAP_SYS_PTRACE";

class SignerSandbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test_support::TempDir>("signer_sandbox");
    clear_ = dir_->Write("clear.json", test_support::clearWallet());
    locked_ = dir_->Path("locked.json");
    const e2e::RunResult made =
        e2e::Run({kTool, "wallet", "-out", locked_, "-seed", test_support::kSeed, "-encrypt",
                  "-time", "1", "-memory", "64", "-threads", "1", "-passphrase-file",
                  dir_->Write("pass.txt", "secret")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string address = made.out;
    if (!address.empty() && address.back() == '\n') address.pop_back();
    notice_ = pinproof::Notice(address);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string issue(const std::string& name) {
    const e2e::RunResult made = e2e::Run({kTool, "issue", "-wallet", locked_, "-ttl", "600"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return dir_->Write(name, made.out);
  }

  static void expectVerifies(const std::string& challenge, const std::string& proof) {
    const e2e::RunResult verified = e2e::Run(
        {kTool, "verify", "-challenge", challenge, "-proof", dir_->Write("proof.json", proof)});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
  }

  // Types the passphrase at the waiting prompt: the run must end well with a proof.
  static void typeAndExpectProof(e2e::PtySession& session, const std::string& challenge) {
    ASSERT_TRUE(session.Type("secret\r")) << session.Failure();
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectVerifies(challenge, session.Stdout());
  }

  static inline std::unique_ptr<test_support::TempDir> dir_;
  static inline std::string clear_;   // the known key in the clear
  static inline std::string locked_;  // the same key under "secret"
  static inline std::string notice_;  // its address notice
};

TEST_F(SignerSandbox, FilterIsInForceWhileThePromptWaits) {
  if (!kSandboxBuilt) GTEST_SKIP() << "this build has the sandbox switched off (SANDBOX=OFF)";
  const std::string challenge = issue("prompt.json");
  e2e::PtySession session;
  ASSERT_TRUE(session.Start({kSigner, "-wallet", locked_, "-challenge", challenge}))
      << session.Failure();
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  EXPECT_EQ(statusField(session.Pid(), "Seccomp"), "2");  // 2: a filter
  EXPECT_EQ(statusField(session.Pid(), "NoNewPrivs"), "1");
  ASSERT_TRUE(session.WaitForEcho(false));
  typeAndExpectProof(session, challenge);
}

// Under strace: no new privileges, then the filter, then the line about the challenge,
// which is not JSON. Both inputs are opened before the filter, and so are libgcrypt's files
// when the wallet is sealed; a clear key's run never starts libgcrypt. After the filter,
// every open is refused.
TEST_F(SignerSandbox, FilterComesBeforeTheChallengeIsDecoded) {
  if (!kSandboxBuilt) GTEST_SKIP() << "this build has the sandbox switched off (SANDBOX=OFF)";
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed: the order of the calls cannot be seen";
  }
  const std::string trace = dir_->Path("strace.log");
  const std::string notJson = dir_->Write("notjson.json", "{not json");
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed wallet" : "clear wallet");
    const std::string& wallet = sealed ? locked_ : clear_;
    // Without the right to read it, strace shows the addresses of the strings, not the text.
    const auto command = withRightsToReadIt(
        {strace, "-f", "-o", trace, "-e", "trace=prctl,seccomp,access,openat,write", kSigner,
         "-wallet", wallet, "-challenge", notJson});
    if (!command) GTEST_SKIP() << kNoRightsToReadIt;
    const e2e::RunResult r = e2e::Run(*command);
    const std::vector<std::string> calls = lines(trace);
    if (r.exitCode != 1 && calls.empty()) {
      GTEST_SKIP() << "strace cannot trace here (" << r.err << ")";
    }
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, e2e::Line(pinproof::kInvalidChallengeJson));

    const std::size_t noNewPrivs = findLine(calls, "prctl(PR_SET_NO_NEW_PRIVS, 1");
    // libseccomp first asks what the kernel supports with calls that fail on purpose.
    const std::size_t filter = findLine(calls, "seccomp(SECCOMP_SET_MODE_FILTER", 0, "= 0");
    const std::size_t errorLine = findLine(calls, "write(2, \"" + std::string(pinproof::kInvalidChallengeJson) + "\\n\"");
    const std::size_t walletOpen = findLine(calls, "openat(AT_FDCWD, \"" + wallet + "\"");
    const std::size_t gcryptConfig = findLine(calls, "/etc/gcrypt/");
    ASSERT_NE(noNewPrivs, std::string::npos) << r.err;
    ASSERT_NE(filter, std::string::npos) << "no filter was installed; " << r.err;
    ASSERT_NE(errorLine, std::string::npos) << r.err;
    EXPECT_LT(noNewPrivs, filter);
    EXPECT_LT(filter, errorLine);
    EXPECT_LT(walletOpen, filter);
    if (sealed) {
      EXPECT_LT(gcryptConfig, filter);
    } else {
      EXPECT_EQ(gcryptConfig, std::string::npos) << calls[gcryptConfig];
    }
    for (std::size_t at = findLine(calls, "openat(", filter + 1); at != std::string::npos;
         at = findLine(calls, "openat(", at + 1)) {
      EXPECT_NE(calls[at].find("= -1 EPERM"), std::string::npos) << calls[at];
    }
  }
}

// Ctrl-Z at the prompt stops the signer and gives echo back; fg resumes it with echo off
// again, and the passphrase typed then unlocks: signals and the terminal calls of a stop
// and a resume all pass the filter.
TEST_F(SignerSandbox, StopsAndResumesAtThePrompt) {
  const std::string challenge = issue("stop.json");
  e2e::PtySession session;
  ASSERT_TRUE(session.Start({kSigner, "-wallet", locked_, "-challenge", challenge},
                            {.jobControl = true}))
      << session.Failure();
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
  const pid_t job = session.ForegroundGroup();
  ASSERT_TRUE(session.Type("\x1a"));  // Ctrl-Z
  ASSERT_TRUE(session.WaitForEcho(true));
  for (int i = 0; i < 500 && e2e::ProcessState(job) != 'T'; ++i) ::usleep(10000);
  EXPECT_EQ(e2e::ProcessState(job), 'T');

  session.BringJobToForeground();  // fg
  ASSERT_TRUE(session.WaitForEcho(false));
  typeAndExpectProof(session, challenge);
}

// A SIGSYS sent from outside at the prompt ends the signer by that signal, as without the
// sandbox, and the terminal is given back first, as for every other signal that ends it.
TEST_F(SignerSandbox, GivesTheTerminalBackWhenAnOutsideSigsysEndsIt) {
  e2e::PtySession session;
  ASSERT_TRUE(session.Start({kSigner, "-wallet", locked_, "-challenge", issue("sigsys.json")}))
      << session.Failure();
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
  ASSERT_TRUE(session.Type("sec"));
  ASSERT_GT(session.Pid(), 0);
  ::kill(session.Pid(), SIGSYS);
  const int status = session.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WTERMSIG(status), SIGSYS);
  EXPECT_EQ(session.Stdout(), "");
  const termios settings = session.Settings();
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
  EXPECT_NE(settings.c_lflag & ICANON, 0u);
}

TEST_F(SignerSandbox, ClosedStandardOutputIsAWriteError) {
  const std::string challenge = issue("closed.json");
  const e2e::RunResult r =
      e2e::Run({"/bin/sh", "-c", "exec \"$0\" -wallet \"$1\" -challenge \"$2\" >&-", kSigner,
                clear_, challenge});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, notice_ + "write /dev/stdout: Bad file descriptor\n");
}

// /proc/self/mem is a regular file of size 0 whose first read fails (EIO). Opening it is
// reading the program, as above.
TEST_F(SignerSandbox, AChallengeWhoseReadFailsIsInvalidJson) {
  const auto command =
      withRightsToReadIt({kSigner, "-wallet", clear_, "-challenge", "/proc/self/mem"});
  if (!command) GTEST_SKIP() << kNoRightsToReadIt;
  const e2e::RunResult r = e2e::Run(*command);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::Line(pinproof::kInvalidChallengeJson));
}

}  // namespace
