// Memory that runs out, under an address-space limit (ulimit -v): the run ends with one
// error line and exit status 1, never through std::terminate (SIGABRT and libstdc++'s two
// lines), and a prompt gives the terminal back first.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/line_editor.hpp"
#include "programs.hpp"
#include "pty_session.hpp"
#include "run_process.hpp"
#include "../support/temp_dir.hpp"
#include "../support/test_keys.hpp"

namespace {

using e2e::kPrompt;
using e2e::kSigner;
using e2e::kTool;

const std::string kDriver = PROMPT_DRIVER_PATH;
const std::string kOutOfMemory(cli::kOutOfMemoryMessage);

// The words that run `argv` under an address-space limit of `kib` KiB.
std::vector<std::string> limited(long kib, const std::vector<std::string>& argv) {
  std::vector<std::string> words = {"/bin/sh", "-c", R"(ulimit -v "$0" && exec "$@")",
                                    std::to_string(kib)};
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The virtual size (VmSize, KiB) of a running process; 0 when it cannot be read.
long virtualKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return 0;
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory, which no "
                    "address-space limit lets through; the release build runs this test";
#endif
    if (e2e::UnderRunner()) GTEST_SKIP() << "an address-space limit holds for Linux programs only";
  }
};

// A wallet file of the largest size taken (1 MiB), in the clear, signed with under limits
// from too small to start the program to enough to sign. Each run that starts ends with
// the proof or with one error line; some end out of memory while the wallet is read.
TEST_F(OutOfMemory, SignerWithALargeWalletEndsWithOneLine) {
  test_support::TempDir dir("out_of_memory");
  std::string wallet = test_support::clearWallet();
  const std::size_t padding = (std::size_t{1} << 20) - wallet.size();
  wallet.insert(wallet.size() - 2, padding, ' ');  // blanks before the closing brace
  const std::string walletPath = dir.Write("wallet.json", wallet);
  const e2e::RunResult issued = e2e::Run({kTool, "issue", "-wallet", walletPath, "-ttl", "600"});
  ASSERT_EQ(issued.exitCode, 0) << issued.err;
  const std::string challenge = dir.Write("challenge.json", issued.out);

  int outOfMemory = 0;
  int signedRuns = 0;
  for (long kib = 2048; kib <= 16384; kib += 256) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    // Without exec the shell reports how its child ended, a signal as 128 + its number.
    const e2e::RunResult r = e2e::Run(
        {"/bin/sh", "-c", R"(ulimit -v "$0" && "$@"; echo "status $?" >&2)",
         std::to_string(kib), kSigner, "-wallet", walletPath, "-challenge", challenge});
    std::vector<std::string> lines = linesOf(r.err);
    ASSERT_FALSE(lines.empty());
    const std::string status = lines.back();
    lines.pop_back();
    // Too little for the program's stack to grow: a fault no program can catch (the shell
    // says "Segmentation fault").
    if (status == "status 139") continue;
    if (status == "status 0") {
      ++signedRuns;
      continue;
    }
    EXPECT_EQ(status, "status 1") << r.err;
    EXPECT_EQ(r.out, "");
    // The address notice may come first; then exactly one line says why.
    if (!lines.empty() && lines.front().find("first payout PIN for") != std::string::npos) {
      lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 1u) << r.err;
    if (lines.front() == kOutOfMemory) ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 0) << "no limit ran out of memory while signing";
  EXPECT_GT(signedRuns, 0) << "no limit was enough to sign";
}

// A line pasted at the prompt that outgrows the memory left: one error line, exit status 1,
// and the terminal as it was, with the rest of the paste dropped.
TEST_F(OutOfMemory, PromptWithALongLineGivesTheTerminalBack) {
  // What the prompt takes while it waits, measured without a limit.
  long waiting = 0;
  {
    e2e::PtySession session;
    ASSERT_TRUE(session.Start({kDriver})) << session.Failure();
    ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
    waiting = virtualKib(session.Pid());
    session.Type("\r");
    ASSERT_EQ(session.Wait(), 0);
  }
  ASSERT_GT(waiting, 0);

  e2e::PtySession session;
  ASSERT_TRUE(session.Start(limited(waiting + 1024, {kDriver}))) << session.Failure();
  ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Failure();
  ASSERT_TRUE(session.WaitForEcho(false));
  // Pasted in pieces until the prompt has ended (the terminal then takes and drops the
  // rest), or 4 MiB, which cannot fit.
  const std::string piece(std::size_t{64} << 10, 'x');
  const auto ended = [&session] {
    const char state = e2e::ProcessState(session.Pid());
    return state == 'Z' || state == '?';
  };
  std::size_t typed = 0;
  while (typed < (std::size_t{4} << 20) && !ended() && session.Type(piece)) typed += piece.size();
  EXPECT_LT(typed, std::size_t{4} << 20)
      << "a 4 MiB line fitted in 1 MiB more than the waiting prompt had";
  const int status = session.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(session.Stdout(), "");
  // Pieces typed after the terminal was given back show (they are dropped with the next
  // one's arrival, not before): apart from them, the prompt, its line feed and the error.
  std::string shown = session.Output();
  std::erase(shown, 'x');
  EXPECT_EQ(shown, kPrompt + "\r\n" + kOutOfMemory + "\r\n");
  const termios after = session.Settings();
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
}

}  // namespace
