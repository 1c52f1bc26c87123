// The programs' whole memory, dumped the moment they exit, searched for every secret of the
// run: the seed, the 64-byte key and its hex text, the passphrase and the AES key derived
// from it. gdb runs each program on a pseudo-terminal (so the signer can be typed into),
// stops it at exit_group and writes out every mapping that holds pages, whatever its
// protection or dump flags, freed heap and stack included. Under Wine (E2E_RUNNER) the
// Windows program runs inside the wine64 process, which gdb starts and dumps the same way.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/hex.hpp"
#include "crypto/aes_gcm.hpp"
#include "keystore/argon2_params.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "pty_session.hpp"
#include "programs.hpp"
#include "run_process.hpp"
#include "../support/temp_dir.hpp"
#include "../support/test_keys.hpp"

namespace {

using e2e::kSigner;
using e2e::kTool;

namespace fs = std::filesystem;

const std::string kPassphrase = "Tr0ub4dor&3-horse-battery";
const bool kUnderWine = e2e::UnderRunner();
// Wine's loader, which gdb can run directly (the wine command is a script that execs it).
const std::string kWineLoader = e2e::FromEnv("WINELOADER", "/usr/lib/wine/wine64");
// Wine's console draws the prompt's closing space as a cursor movement.
const std::string kSignerPrompt =
    kUnderWine ? e2e::kPrompt.substr(0, e2e::kPrompt.size() - 1) : e2e::kPrompt;

// gdb commands. dump-resident FILE: the bytes of every mapping of the stopped program that
// has pages in memory or swap, whatever its protection (gcore would also write the untouched
// reservations, which under Wine are gigabytes of address space). Under Wine, the server
// kills a process half a second after it asked to end unless it is gone by then, so the
// server is stopped for the dump (found by its working folder, named for the prefix) and
// continued by resume-wineserver once the program has exited.
constexpr const char* kDumpCommands = R"(
import os
import signal
import gdb

stopped_server = None

def wineserver_pid():
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    info = os.stat(prefix)
    folder = "server-%x-%x" % (info.st_dev, info.st_ino)
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/cwd" % entry).endswith("/" + folder):
                return int(entry)
        except OSError:
            pass
    raise gdb.GdbError("no wineserver for " + prefix)

class DumpResident(gdb.Command):
    def __init__(self):
        super().__init__("dump-resident", gdb.COMMAND_DATA)

    def invoke(self, argument, from_tty):
        global stopped_server
        path, _, under_wine = argument.partition(" ")
        if under_wine:
            stopped_server = wineserver_pid()
            os.kill(stopped_server, signal.SIGSTOP)
        pid = gdb.selected_inferior().pid
        page = 4096
        start = end = None
        with open(path, "wb") as out, open("/proc/%d/smaps" % pid) as smaps, \
             open("/proc/%d/mem" % pid, "rb", buffering=0) as memory:
            for line in smaps:
                fields = line.split()
                if not fields[0].endswith(":"):
                    start, end = (int(x, 16) for x in fields[0].split("-"))
                elif fields[0] in ("Rss:", "Swap:") and int(fields[1]) > 0 and start is not None:
                    for at in range(start, end, page):
                        try:
                            memory.seek(at)
                            out.write(memory.read(page))
                        except (OSError, OverflowError):
                            pass
                    start = None

class ResumeWineserver(gdb.Command):
    def __init__(self):
        super().__init__("resume-wineserver", gdb.COMMAND_RUNNING)

    def invoke(self, argument, from_tty):
        if stopped_server is not None:
            os.kill(stopped_server, signal.SIGCONT)

DumpResident()
ResumeWineserver()
)";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string gdbPath() {
  const std::string path = e2e::FromEnv("PATH", "/usr/bin:/bin");
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string candidate = path.substr(from, to - from) + "/gdb";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return {};
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A random secret's run of kSecretPieceBytes turns up elsewhere by chance once in 2^64
// places, so any such run counts as a copy: a generator's buffer, or a copy split across two
// places, may hold only part of it.
constexpr std::size_t kSecretPieceBytes = 8;

struct Secret {
  std::string name;
  std::string bytes;
  bool random = false;  // uniformly random bytes: searched for by the piece
};

// The seed, the key and their hex texts in both cases.
std::vector<Secret> keySecrets(const std::string& keyHex) {
  const std::vector<std::uint8_t> key = base::DecodeHex(keyHex).value();
  const std::vector<std::uint8_t> seed(key.begin(), key.begin() + 32);
  return {{"the raw seed", bytesOf(seed), true},
          {"the raw 64-byte key", bytesOf(key)},
          {"the seed hex", keyHex.substr(0, 64)},
          {"the seed hex in upper case", upper(keyHex.substr(0, 64))},
          {"the key hex", keyHex},
          {"the key hex in upper case", upper(keyHex)}};
}

// The passphrase and the AES key it derives under the wallet's own salt and parameters.
std::vector<Secret> passphraseSecrets(const std::string& walletPath) {
  const auto wallet = keystore::LoadFromFile(walletPath).value();
  const keystore::KDFParams& kdf = wallet.Crypto.value().KDFParams;
  const std::vector<std::uint8_t> salt = base::DecodeHex(kdf.Salt).value();
  std::vector<std::uint8_t> aesKey(crypto::kAesKeyBytes);
  const auto* passphrase = reinterpret_cast<const std::uint8_t*>(kPassphrase.data());
  EXPECT_TRUE(crypto::argon2::Argon2id(
      aesKey, keystore::Argon2ParamsOf(kdf),
      {.password = {passphrase, kPassphrase.size()}, .salt = salt}));
  return {{"the passphrase", kPassphrase}, {"the derived AES key", bytesOf(aesKey), true}};
}

class MemoryAtExit : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's terabytes of shadow mappings cannot be dumped whole; "
                    "the release build runs this test";
#endif
    if (kUnderWine) {
      ASSERT_EQ(::access(kWineLoader.c_str(), X_OK), 0) << kWineLoader << " (set WINELOADER)";
    } else if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root: the programs make themselves undumpable, so only root may "
                      "dump them";
    }
    gdb_ = gdbPath();
    if (gdb_.empty()) GTEST_SKIP() << "needs gdb on the PATH to dump the programs' memory";
    dir_ = std::make_unique<test_support::TempDir>("memory_dump");
  }

  std::string write(const std::string& name, const std::string& content) {
    return dir_->Write(name, content);
  }

  std::string sealedWallet(const std::string& name) {
    const std::string path = dir_->Path(name);
    const e2e::RunResult made =
        e2e::Run({kTool, "wallet", "-out", path, "-encrypt", "-time", "1", "-memory", "64",
                  "-threads", "1", "-passphrase-file", write(name + ".pass", kPassphrase)});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
  }

  std::string challengeFor(const std::string& walletPath) {
    const e2e::RunResult made = e2e::Run({kTool, "issue", "-wallet", walletPath, "-ttl", "600"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    const auto challenge = pinproof::DecodeChallenge(made.out);
    EXPECT_TRUE(challenge) << made.out;
    if (challenge) challengeId_ = challenge->ID;
    return write("challenge.json", made.out);
  }

  // Runs argv under gdb on a terminal, types `keys` at `prompt` (when given) and returns the
  // core written at exit_group; `exitCode` is the program's own status.
  std::string dumpAtExit(const std::vector<std::string>& argv, const std::string& prompt = "",
                         const std::string& keys = "") {
    const std::string core = dir_->Path("core");
    std::vector<std::string> command = {gdb_, "-nx", "-q", "-batch",
                                        "-x", write("dump_commands.py", kDumpCommands),
                                        "-ex", "set startup-with-shell off",
                                        // wine64 execs itself once; Wine signals its own
                                        // threads, which must not stop the run
                                        "-ex", "set follow-exec-mode same",
                                        "-ex", "handle all nostop noprint pass",
                                        "-ex", "catch syscall exit_group",
                                        "-ex", "run",
                                        "-ex", "dump-resident " + core +
                                                    (kUnderWine ? " wine" : ""),
                                        "-ex", "continue",
                                        "-ex", "resume-wineserver",
                                        "--args"};
    if (kUnderWine) command.push_back(kWineLoader);
    command.insert(command.end(), argv.begin(), argv.end());
    fs::remove(core);
    e2e::PtySession session;
    EXPECT_TRUE(session.Start(command)) << session.Failure();
    if (!prompt.empty()) {
      EXPECT_TRUE(session.WaitForOutput(prompt)) << session.Failure();
      EXPECT_TRUE(session.WaitForEcho(false));  // typed earlier, the keys would be flushed
      EXPECT_TRUE(session.Type(keys)) << session.Failure();
    }
    const int status = session.Wait(std::chrono::seconds{60});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << e2e::DescribeStatus(status);
    EXPECT_NE(session.Stdout().find("[Inferior 1 (process"), std::string::npos)
        << session.Stdout() << session.Output();
    EXPECT_NE(session.Stdout().find("exited normally"), std::string::npos)
        << "the program failed:\n" << session.Stdout() << session.Output();
    std::string dump = readFile(core);
    EXPECT_GT(dump.size(), 100000u) << "no core written:\n" << session.Stdout() << session.Output();
    return dump;
  }

  // Every secret absent; each `known` text (not secret: a path from the command line, which
  // stays on the stack, and a text the program decoded into its heap) present, so a dump
  // that misses the program's memory cannot pass.
  static void expectNoSecret(const std::string& dump, const std::vector<Secret>& secrets,
                             const std::vector<std::string>& known) {
    for (const std::string& text : known) {
      EXPECT_NE(dump.find(text), std::string::npos)
          << "the dump lacks a text the program held: " << text;
    }
    for (const Secret& secret : secrets) {
      std::size_t copies = 0;
      for (std::size_t at = dump.find(secret.bytes); at != std::string::npos;
           at = dump.find(secret.bytes, at + 1)) {
        ++copies;
      }
      EXPECT_EQ(copies, 0u) << secret.name << " is still in memory at exit";
      if (!secret.random || copies != 0) continue;
      for (std::size_t from = 0; from + kSecretPieceBytes <= secret.bytes.size(); ++from) {
        const std::size_t at = dump.find(secret.bytes.substr(from, kSecretPieceBytes));
        EXPECT_EQ(at, std::string::npos)
            << secret.name << ": its bytes " << from << " to " << from + kSecretPieceBytes
            << " are still in memory at exit";
        if (at != std::string::npos) break;
      }
    }
  }

  // The end of a text the program held on its heap and may have freed: the allocator writes
  // its links over the first bytes of a freed block, never past the first 16.
  static std::string heapTail(const std::string& text) { return text.substr(16); }

  std::string gdb_;
  std::unique_ptr<test_support::TempDir> dir_;
  std::string challengeId_;  // of the last challenge issued
};

TEST_F(MemoryAtExit, SignerWithAClearWallet) {
  const std::string keyHex = test_support::kSeed + test_support::kPublic;
  const std::string wallet = write("clear.json", test_support::clearWallet());
  const std::string dump = dumpAtExit({kSigner, "-wallet", wallet, "-challenge", challengeFor(wallet)});
  expectNoSecret(dump, keySecrets(keyHex), {wallet, challengeId_});
}

TEST_F(MemoryAtExit, SignerWithAClearWalletInUpperCase) {
  const std::string keyHex = upper(test_support::kSeed + test_support::kPublic);
  const std::string wallet =
      write("upper.json", test_support::clearWallet(keyHex, test_support::kPublic));
  const std::string dump = dumpAtExit({kSigner, "-wallet", wallet, "-challenge", challengeFor(wallet)});
  expectNoSecret(dump, keySecrets(test_support::kSeed + test_support::kPublic),
                 {wallet, challengeId_});
}

TEST_F(MemoryAtExit, SignerWithAnEncryptedWallet) {
  const std::string wallet = sealedWallet("sealed.json");
  const auto key = keystore::LoadFromFile(wallet)->GetPrivateKey(
      {reinterpret_cast<const std::uint8_t*>(kPassphrase.data()), kPassphrase.size()});
  ASSERT_TRUE(key);
  const std::string keyHex = base::EncodeHex(key->bytes());
  const std::string dump =
      dumpAtExit({kSigner, "-wallet", wallet, "-challenge", challengeFor(wallet)},
                 kSignerPrompt, kPassphrase + "\r");
  auto secrets = keySecrets(keyHex);
  const auto more = passphraseSecrets(wallet);
  secrets.insert(secrets.end(), more.begin(), more.end());
  expectNoSecret(dump, secrets, {wallet, challengeId_});
}

TEST_F(MemoryAtExit, ToolWritingAClearWallet) {
  const std::string wallet = dir_->Path("made.json");
  const std::string dump = dumpAtExit({kTool, "wallet", "-out", wallet});
  const auto made = keystore::LoadFromFile(wallet);
  ASSERT_TRUE(made) << made.error().message;
  expectNoSecret(dump, keySecrets(std::string(made->PrivateKey.view())),
                 {wallet, heapTail(made->PublicKey)});
}

TEST_F(MemoryAtExit, ToolWritingAnEncryptedWallet) {
  const std::string wallet = dir_->Path("made.json");
  const std::string dump =
      dumpAtExit({kTool, "wallet", "-out", wallet, "-encrypt", "-time", "1", "-memory", "64",
                  "-threads", "1", "-passphrase-file", write("made.pass", kPassphrase)});
  const auto made = keystore::LoadFromFile(wallet);
  ASSERT_TRUE(made) << made.error().message;
  const auto key = made->GetPrivateKey(
      {reinterpret_cast<const std::uint8_t*>(kPassphrase.data()), kPassphrase.size()});
  ASSERT_TRUE(key);
  auto secrets = keySecrets(base::EncodeHex(key->bytes()));
  const auto more = passphraseSecrets(wallet);
  secrets.insert(secrets.end(), more.begin(), more.end());
  expectNoSecret(dump, secrets, {wallet, heapTail(made->PublicKey)});
}

}  // namespace
