// Memory that runs out, under an address-space limit (ulimit -v): the run ends with one
// error line and exit status 1, never through std::terminate (SIGABRT and libstdc++'s two
// lines), and a prompt gives the terminal back first. And memory that would not be there:
// a wallet whose Argon2id work area does not fit is refused before anyone types.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/hex.hpp"
#include "cli/line_editor.hpp"
#include "cli/prompt.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "programs.hpp"
#include "pty_session.hpp"
#include "run_process.hpp"
#include "signer/sign.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/process_status.hpp"
#include "../support/temp_dir.hpp"
#include "../support/test_keys.hpp"

namespace {

using e2e::kPrompt;
using e2e::kSigner;
using e2e::kTool;

const std::string kDriver = PROMPT_DRIVER_PATH;
const std::string kPeakProbe = PEAK_MEMORY_PROBE_PATH;
constexpr const char* kPassphrase = "secret";
constexpr long kMiB = 1024;  // in KiB
const std::string kOutOfMemory(cli::kOutOfMemoryMessage);
// The C library's own words when a static program finds no room for its thread-local data.
const std::string kNoRoomToStart = "Fatal glibc error: Cannot allocate TLS block";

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
  return static_cast<long>(test_support::StatusKiB("VmSize", std::to_string(pid)).value_or(0));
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
    // says "Segmentation fault"). Or too little for the C library to start the program at
    // all, before any of its code runs.
    if (status == "status 139") continue;
    if (status == "status 127" && lines == std::vector<std::string>{kNoRoomToStart}) continue;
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

// The Argon2id work area as the system bounds it: a wallet whose area does not fit in the
// memory the signer may get is refused before the notice, with the terminal untouched, and
// signs with room enough; a refused terminal and a Ctrl-D at the prompt leave the area
// untouched, as the peak resident memory shows.
class WorkAreaBounds : public OutOfMemory {
 protected:
  static void SetUpTestSuite() {
    if (e2e::UnderRunner()) return;  // every test skips
    dir_ = std::make_unique<test_support::TempDir>("work_area_bounds");
    cheap_ = wallet("cheap.json", test_support::kCheapEncryption);
    roomy_ = wallet("roomy.json", {1, 32 << 10, 1});  // 32 MiB, 1 lane
    // A gibibyte asked for; its key seals under the cheap settings, so it never unlocks.
    auto large = test_support::sealedWallet(kPassphrase, test_support::kCheapEncryption);
    large.Crypto->KDFParams.Memory = 1 << 20;
    gibibyte_ = dir_->Write("gibibyte.json", std::string(keystore::Encode(large).view()));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string wallet(const std::string& name, const keystore::EncryptionSettings& settings) {
    return dir_->Write(name, test_support::encryptedWallet(kPassphrase, settings));
  }

  static std::string issue(const std::string& wallet) {
    const e2e::RunResult made = e2e::Run({kTool, "issue", "-wallet", wallet, "-ttl", "600"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return dir_->Write("challenge.json", made.out);
  }

  static std::vector<std::string> signer(const std::string& wallet, const std::string& challenge) {
    return {kSigner, "-wallet", wallet, "-challenge", challenge};
  }

  static std::string notice() {
    return pinproof::Notice(pinproof::Address(base::DecodeHex(test_support::kPublic).value()));
  }

  // Runs the signer with the 32 MiB wallet as `within` wraps it: it signs what is typed,
  // or is refused before the notice with the terminal untouched.
  template <class Within>
  static void expectRefusedOrSigned(Within within, bool signs) {
    const std::string challenge = issue(roomy_);
    e2e::PtySession session;
    ASSERT_TRUE(session.Start(within(signer(roomy_, challenge)))) << session.Failure();
    if (signs) {
      ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Output();
      ASSERT_TRUE(session.WaitForEcho(false));
      ASSERT_TRUE(session.Type(std::string(kPassphrase) + "\r")) << session.Failure();
    }
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    expectEchoOn(session);
    if (signs) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << session.Output();
      EXPECT_EQ(session.Output(), e2e::OnTerminal(notice() + kPrompt + "\n"));
      const e2e::RunResult verified =
          e2e::Run({kTool, "verify", "-challenge", challenge, "-proof",
                    dir_->Write("proof.json", session.Stdout())});
      EXPECT_EQ(verified.exitCode, 0) << verified.err;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(session.Stdout(), "");
      EXPECT_EQ(session.Output(), e2e::OnTerminal(e2e::Line(signer::kCannotUnlock)));
    }
  }

  // What the 32 MiB wallet's unlocking asks for: its area and the spare kept past it.
  static constexpr long kRoomyNeedsKib = 32 * kMiB + static_cast<long>(keystore::kUnlockSpareKiB);

  // A memory limit, and whether the 32 MiB wallet signs under it.
  struct Limit {
    const char* name;
    long limitKib;
    bool signs;
  };

  static void expectEchoOn(const e2e::PtySession& session) {
    const termios settings = session.Settings();
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
  }

  static inline std::unique_ptr<test_support::TempDir> dir_;
  static inline std::string cheap_;     // a 64 KiB area
  static inline std::string roomy_;     // a 32 MiB area that unlocks
  static inline std::string gibibyte_;  // a 1 GiB area asked for
};

// Under an address-space limit of just the 32 MiB area and its 32 MiB to spare, which the
// program's own mappings then leave too little, the wallet is refused as one that cannot
// open, before the notice and before the terminal is touched; with room past what the
// program maps at the prompt, the same wallet signs.
TEST_F(WorkAreaBounds, RefusedBeforeTheNoticeUnlessItFits) {
  // What the signer maps while it waits at the prompt with a tiny area.
  long waiting = 0;
  {
    e2e::PtySession session;
    ASSERT_TRUE(session.Start(signer(cheap_, issue(cheap_)))) << session.Failure();
    ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Output();
    waiting = virtualKib(session.Pid());
    session.Type("\x04");
    ASSERT_TRUE(WIFEXITED(session.Wait()));
  }
  ASSERT_GT(waiting, 0);
  const Limit cases[] = {
      {"the area and its spare only", kRoomyNeedsKib, false},
      {"the area and its spare past what the program maps", waiting + 2 * kRoomyNeedsKib, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusedOrSigned([&](const std::vector<std::string>& run) { return limited(c.limitKib, run); },
                          c.signs);
  }
}

// The same under a memory cgroup of its own, where one can be made: cgroup v2 with the
// memory controller given to the groups below this process's own.
TEST_F(WorkAreaBounds, RefusedBeforeTheNoticeUnlessItFitsInTheCgroup) {
  std::string path;
  {
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
      if (line.rfind("0::", 0) == 0) path = line.substr(3);
    }
  }
  if (path.empty()) GTEST_SKIP() << "this process is in no cgroup v2 group";
  std::string mount = "/sys/fs/cgroup";
  if (!std::filesystem::exists(mount + "/cgroup.controllers")) mount += "/unified";
  const std::filesystem::path own = mount + path;
  std::string given;
  std::getline(std::ifstream(own / "cgroup.subtree_control"), given);
  if (given.find("memory") == std::string::npos) {
    GTEST_SKIP() << "the memory controller is not given to the cgroups below " << own
                 << " (its cgroup.subtree_control holds \"" << given << "\")";
  }
  const std::filesystem::path group = own / ("work_area_" + std::to_string(getpid()));
  std::error_code made;
  if (!std::filesystem::create_directory(group, made)) {
    GTEST_SKIP() << "cannot make a cgroup below " << own << ": " << made.message();
  }
  struct Removed {
    std::filesystem::path group;
    ~Removed() { ::rmdir(group.c_str()); }
  } removed{group};
  const Limit cases[] = {
      {"less than the area and its spare", kRoomyNeedsKib - 8 * kMiB, false},
      {"four times the area and its spare", 4 * kRoomyNeedsKib, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(group / "memory.max") << c.limitKib * 1024 << "\n";
    expectRefusedOrSigned(
        [&](const std::vector<std::string>& run) {
          std::vector<std::string> words = {"/bin/sh", "-c",
                                            R"(echo $$ >"$0/cgroup.procs" && exec "$@")",
                                            group.string()};
          words.insert(words.end(), run.begin(), run.end());
          return words;
        },
        c.signs);
  }
}

// pinproof-tool refuses to seal under settings that could not unlock here, and says why.
TEST_F(WorkAreaBounds, ToolNamesTheBoundThatIsTooTight) {
  const std::string passphraseFile = dir_->Write("passphrase", kPassphrase);
  const e2e::RunResult made = e2e::Run(limited(
      256 * kMiB, {kTool, "wallet", "-out", dir_->Path("tight.json"), "-encrypt", "-memory",
                   "262144", "-time", "1", "-passphrase-file", passphraseFile}));
  EXPECT_EQ(made.exitCode, 1);
  const std::string start = "kdf_params: 262144 KiB of memory, with 32768 KiB to spare, is more "
                            "than the ";
  EXPECT_EQ(made.err.rfind(start, 0), 0u) << made.err;
  EXPECT_NE(made.err.find(" KiB this process may still use (the address-space limit "
                          "(RLIMIT_AS) less the address space in use)\n"),
            std::string::npos)
      << made.err;
}

// The peak resident memory of a run that asks for a gibibyte and never reads a passphrase:
// refused for want of a terminal, it maps nothing; ended by Ctrl-D typed as the prompt shows,
// it stops preparing at once. Without that, either would have taken the whole gibibyte.
TEST_F(WorkAreaBounds, ARunThatReadsNoPassphraseTakesNoArea) {
  const e2e::NonTerminalInputs inputs("");
  ASSERT_GE(inputs.DevNull(), 0);
  const struct {
    const char* name;
    bool terminal;
    std::string shown;
    long peakBelowKib;
  } cases[] = {
      {"no terminal", false, notice() + e2e::Line(cli::kNotInteractiveMessage),
       16 * kMiB},
      {"Ctrl-D at the prompt", true, notice() + kPrompt + "\n" + e2e::Line(cli::kEndOfInputMessage), 512 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string peakFile = dir_->Path("peak");
    std::vector<std::string> argv = {kPeakProbe, peakFile};
    const auto run = signer(gibibyte_, issue(gibibyte_));
    argv.insert(argv.end(), run.begin(), run.end());
    e2e::PtySession session;
    e2e::PtyOptions options;
    if (!c.terminal) options.stdinFd = inputs.DevNull();
    ASSERT_TRUE(session.Start(argv, options)) << session.Failure();
    if (c.terminal) {
      ASSERT_TRUE(session.WaitForOutput(kPrompt)) << session.Output();
      ASSERT_TRUE(session.Type("\x04")) << session.Failure();
    }
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << e2e::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.Output(), e2e::OnTerminal(c.shown));
    long peakKib = 0;
    std::ifstream(peakFile) >> peakKib;
    ASSERT_GT(peakKib, 0) << "the probe wrote no figure";
    EXPECT_LT(peakKib, c.peakBelowKib);
  }
}

}  // namespace
