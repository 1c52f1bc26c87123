// The challenge-signer program end to end: real files, exit status, and both output
// streams byte for byte. E2E_RUNNER, CHALLENGE_SIGNER, PINPROOF_TOOL and
// E2E_PROGRAM_NAME let the same tests drive another build of the programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "base/hex.hpp"
#include "cmd/pinproof-tool/commands.hpp"
#include "base/instant.hpp"
#include "cmd/pinproof-tool/commands.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/ed25519.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "programs.hpp"
#include "signer/sign.hpp"
#include "run_process.hpp"
#include "../support/temp_dir.hpp"
#include "../support/signing_run.hpp"
#include "../support/test_keys.hpp"

namespace {

using e2e::kSigner;
using e2e::kTool;

namespace fs = std::filesystem;
using namespace std::chrono;

// The usage text names the program, and under another build that name may differ from the path
// used to start it, hence the separate setting.
const std::string kProgramName = e2e::FromEnv("E2E_PROGRAM_NAME", kSigner.c_str());
// Under a runner the system's own error texts differ and Linux-only devices, pipes and limits may
// not carry over; the tests ask this flag before they rely on either.
const bool kUnderRunner = e2e::UnderRunner();

// The text is compared byte for byte, so the two spaces before an option and the four spaces and
// tab before its description matter.
const std::string kUsage = "Usage of " + kProgramName +
                           ":\n"
                           "  -challenge string\n"
                           "    \tJSON challenge downloaded from KELVARO Quenara PPLNS\n"
                           "  -wallet string\n"
                           "    \tlocal Quenara Ed25519 wallet file\n";

using test_support::clearWallet;
using test_support::kOtherPublic;
using test_support::kPublic;
using test_support::kSeed;
const std::string kId = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The argument must be valid hex, because the decoded value is taken without a check.
std::string address(const std::string& publicKeyHex) {
  return pinproof::Address(base::DecodeHex(publicKeyHex).value());
}

// This is the text the signer writes to standard error once the challenge has been accepted and
// before it uses the private key. Tests put it in front of an expected error to show how far the
// run got.
std::string notice(const std::string& publicKeyHex) {
  return pinproof::Notice(address(publicKeyHex));
}

// The lifetime counts from now and may be negative, which gives a challenge that has already
// expired.
std::string freshChallenge(const std::string& publicKeyHex, seconds ttl = seconds{300}) {
  return pinproof::ChallengeJson(
      pinproof::New(address(publicKeyHex), kId, base::Instant::Now() + ttl));
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and a
// fresh clear-key wallet, and files of the same name in two tests never meet.
class CommandTest : public ::testing::Test {
 protected:
  // The stored private key is the seed followed by the public key, 64 bytes in hex.
  void SetUp() override { wallet_ = write("wallet.json", clearWallet(kSeed + kPublic, kPublic)); }

  // The returned path goes straight into a command line, so a file can be made inside the argument
  // list that names it.
  std::string write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  // Checks standard error is "<prefix><reason>\n". Under a runner (Wine) the reason is
  // that system's own text, so there any non-empty one-line reason passes.
  void expectReason(const std::string& err, const std::string& prefix, const std::string& reason) {
    if (!kUnderRunner) {
      EXPECT_EQ(err, prefix + reason + "\n");
      return;
    }
    // The message must be longer than the prefix and a newline together, so an empty reason fails
    // here. The assertion also stops the test before the text is taken apart.
    ASSERT_GT(err.size(), prefix.size() + 1) << err;
    EXPECT_EQ(err.substr(0, prefix.size()), prefix);
    // The first newline after the prefix must be the last character, which rules out a second line
    // and any text after the reason.
    EXPECT_EQ(err.find('\n', prefix.size()), err.size() - 1) << err;
  }

  test_support::TempDir dir_{"signer_e2e"};
  std::string wallet_;
};

TEST_F(CommandTest, CommandLineErrorsPrintTheUsage) {
  const std::string c = write("c.json", freshChallenge(kPublic));
  // Arguments are read from left to right and the first problem decides. "-help=yes" before
  // "-nonsense" prints the usage with status 0, since the unknown option is never reached. After
  // "--" the rest is no longer read as options, so "-challenge" there leaves the challenge unset.
  // Extra words are refused even when both files are given.
  const struct {
    std::vector<std::string> args;
    std::string err;
    int exitCode;
  } cases[] = {
      {{}, kUsage, 2},
      {{"-wallet", wallet_}, kUsage, 2},
      {{"-challenge", c}, kUsage, 2},
      {{"-wallet", wallet_, "-challenge", c, "extra"}, kUsage, 2},
      {{"-wallet", wallet_, "-challenge", c, "-"}, kUsage, 2},
      {{"-wallet", wallet_, "--", "-challenge", c}, kUsage, 2},
      {{"-wallet", "-challenge", c}, kUsage, 2},  // "-challenge" is the wallet path
      {{"-wallet="}, kUsage, 2},
      {{"-h"}, kUsage, 0},
      {{"--help"}, kUsage, 0},
      {{"-help=yes", "-nonsense"}, kUsage, 0},
      {{"-wallet", wallet_, "-h", "-challenge", c}, kUsage, 0},
      {{"-nonsense"}, "flag provided but not defined: -nonsense\n" + kUsage, 2},
      {{"--nonsense=1"}, "flag provided but not defined: -nonsense\n" + kUsage, 2},
      {{"-wallet", wallet_, "-challenge"}, "flag needs an argument: -challenge\n" + kUsage, 2},
      {{"---wallet", wallet_}, "bad flag syntax: ---wallet\n" + kUsage, 2},
      {{"-=x"}, "bad flag syntax: -=x\n" + kUsage, 2},
      {{"--=x"}, "bad flag syntax: --=x\n" + kUsage, 2},
  };
  for (const auto& k : cases) {
    // The program's path comes first and the row's arguments follow it, so the empty row runs the
    // program with no arguments.
    std::vector<std::string> argv{kSigner};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    const auto r = e2e::Run(argv);
    EXPECT_EQ(r.exitCode, k.exitCode) << testing::PrintToString(k.args);
    // Nothing may reach standard output, not even for a request for help with status 0, because a
    // caller takes what it finds there for a proof.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k.err) << testing::PrintToString(k.args);
  }
}

TEST_F(CommandTest, SignsWithAClearKeyWallet) {
  const std::string text = freshChallenge(kPublic);
  e2e::ExpectProof(e2e::Sign(wallet_, write("c.json", text)), text, kPublic);
}

// The first wallet path names a file that does not exist, so a proof can only come from the later
// one having replaced it. The line also mixes one and two dashes, and values after "=" with values
// in the next argument.
TEST_F(CommandTest, OptionSpellingsAndLastValueWins) {
  const std::string text = freshChallenge(kPublic);
  const std::string c = write("c.json", text);
  e2e::ExpectProof(e2e::Run({kSigner, "--wallet=" + dir_.path().string() + "/none", "--challenge", c,
                        "-wallet=" + wallet_}),
              text, kPublic);
}

TEST_F(CommandTest, ChallengeFileLimits) {
  const std::string text = freshChallenge(kPublic);
  // Trailing spaces are allowed after the JSON object, so they bring the file to exactly the limit
  // without changing its meaning. One more space, below, must be refused: the limit itself is
  // still accepted.
  const std::string exact = text + std::string(pinproof::kMaxChallengeBytes - text.size(), ' ');
  e2e::ExpectProof(e2e::Sign(wallet_, write("limit.json", exact)), text, kPublic);

  const std::string kNotSmall = e2e::Line(pinproof::kNotSmallChallenge);
  e2e::ExpectFailure(e2e::Sign(wallet_, write("past.json", exact + " ")), kNotSmall);
  // A folder can be opened on Linux but not read as a file, so it must get the same refusal as a
  // file that is too large.
  e2e::ExpectFailure(e2e::Sign(wallet_, dir_.path().string()), kNotSmall);
  const std::string fifo = dir_.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  e2e::ExpectFailure(e2e::Sign(wallet_, fifo), kNotSmall);  // no writer: must not hang

  // A file that cannot be opened is told apart from an unsuitable one: the message carries the
  // path and the system's reason instead of the fixed text.
  const std::string missing = dir_.Path("missing.json");
  const auto r = e2e::Sign(wallet_, missing);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  expectReason(r.err, "open " + missing + ": ", "No such file or directory");
}

TEST_F(CommandTest, ChallengeMustBeExactlyOneKnownObject) {
  const std::string good = freshChallenge(kPublic);
  std::string upperKeys = good;
  // The 12 is the length of "challenge_id". Field names match whatever their letter case, and
  // blanks and line ends after the object are accepted, so this file must give the same proof as
  // the plain one.
  upperKeys.replace(upperKeys.find("challenge_id"), 12, "Challenge_ID");
  e2e::ExpectProof(e2e::Sign(wallet_, write("upper.json", upperKeys + " \r\n\n")), good, kPublic);

  std::string withUnknown = good;
  // Position 1 is just after the opening brace, so the unknown field becomes the first member and
  // the rest of the object stays valid.
  withUnknown.insert(1, R"("not a field":"x",)");
  std::string numberId = good;
  // The id is replaced together with its two quotes, hence the size plus 2, which leaves the bare
  // number 1 where a string is required.
  numberId.replace(numberId.find("\"" + kId + "\""), kId.size() + 2, "1");
  // The list covers blank input, a byte order mark, an unknown field, a wrong type, a second
  // object, trailing text and JSON values that are not objects. The signer must give the same
  // one-line answer to each.
  for (const std::string& bad : {std::string(), std::string(" \n\t"), "\xEF\xBB\xBF" + good,
                                 withUnknown, numberId, good + good, good + "x",
                                 std::string("[]"), std::string("\"x\""), std::string("7"),
                                 std::string("true"), std::string("false")}) {
    e2e::ExpectFailure(e2e::Sign(wallet_, write("bad.json", bad)), e2e::Line(pinproof::kInvalidChallengeJson));
  }
  // A bare null gets through the JSON step but carries no fields, so it is the check of the id
  // that refuses it, with a different message.
  e2e::ExpectFailure(e2e::Sign(wallet_, write("null.json", "null")), e2e::Line(pinproof::kInvalidChallengeId));
}

TEST_F(CommandTest, ValidationFailuresComeBeforeTheNotice) {
  // The expected text is the reason alone. A notice in front of it would make the comparison fail,
  // and that is how the order of the steps is checked.
  e2e::ExpectFailure(e2e::Sign(wallet_, write("other.json", freshChallenge(kOtherPublic))),
                e2e::Line(pinproof::kMismatchedChallenge));
  // One second in the past is enough to be refused, so no grace period is given.
  e2e::ExpectFailure(e2e::Sign(wallet_, write("late.json", freshChallenge(kPublic, seconds{-1}))),
                e2e::Line(pinproof::kExpiredChallenge));
  // An expiry too far ahead is refused with the same message as one that has passed; 700 seconds
  // is beyond the 660 that the tool allows itself when it issues.
  e2e::ExpectFailure(e2e::Sign(wallet_, write("far.json", freshChallenge(kPublic, seconds{700}))),
                e2e::Line(pinproof::kExpiredChallenge));
}

// Standard error is a full pipe that nobody reads until the challenge has expired: the notice
// waits, and when it goes through the run must still refuse the lapsed challenge.
TEST_F(CommandTest, ChallengeThatExpiresWhileStandardErrorIsFullIsNotSigned) {
  if (kUnderRunner) GTEST_SKIP() << "a runner may itself write to standard error before the program starts";
  const std::string fifo = dir_.Path("stderr.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Filled through a descriptor that reads and writes, so opening it waits for nobody; the
  // read end then keeps the bytes while the program holds the only write end.
  const int filler = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  // The descriptor is opened without blocking so that the loop below ends: once the pipe is full,
  // a write fails instead of waiting for a reader.
  ASSERT_GE(filler, 0);
  // The count of filler bytes is needed at the end, to cut them off the front of what is read and
  // leave only the program's own text.
  std::size_t queued = 0;
  while (::write(filler, "x", 1) == 1) ++queued;
  // The reader is opened while the filler still is, because a pipe drops its contents when the
  // last descriptor to it closes. Opening it without blocking avoids any wait for a writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::close(filler);
  // Clearing the flags makes later reads wait for data, so the draining thread stops only at the
  // end of the stream and not at the first moment the pipe is empty.
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);

  // Expires one to two seconds from now: the text keeps whole seconds.
  const auto challenge = pinproof::New(address(kPublic), kId, base::Instant::Now() + seconds{2});
  // The expiry is read back from the text because the fraction is lost there: a time of 12.7
  // seconds is stored as 12, and the thread must wait for the moment the program sees.
  const auto expiry = base::ParseRfc3339(challenge.ExpiresAt).value();
  std::string err;
  // The thread reads nothing until half a second after the expiry, so the program's notice is held
  // up past that moment. It then reads until the program exits and its end of the pipe closes.
  std::thread drain([&] {
    while (base::Instant::Now() < expiry + milliseconds{500}) std::this_thread::sleep_for(milliseconds{50});
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  });
  e2e::RunOptions options;
  // Standard error goes to the pipe, so the text to check is what the thread gathers and not what
  // the result holds.
  options.stderrPath = fifo;
  // The limit keeps a program that never gets past the full pipe from stalling the whole test run.
  options.timeout = seconds{60};
  const auto r = e2e::Sign(wallet_, write("c.json", pinproof::ChallengeJson(challenge)), options);
  // The join must come before the text is examined, since until then the thread may still be
  // appending to it.
  drain.join();
  ::close(reader);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // This guards the next line: cutting at a position beyond the end of the string would throw.
  ASSERT_GE(err.size(), queued);
  // The notice followed by the refusal shows that the challenge passed the first check of its
  // expiry, and that the time was checked again after the notice was written.
  EXPECT_EQ(err.substr(queued), notice(kPublic) + std::string(pinproof::kExpiredChallenge) + "\n");
}

TEST_F(CommandTest, WalletProblems) {
  const std::string c = write("c.json", freshChallenge(kPublic));
  // Wallets that are missing, malformed or too large share this one message, so the user is not
  // told which of these it was.
  const std::string kNotAWallet = e2e::Line(signer::kNotAWallet);
  e2e::ExpectFailure(e2e::Sign(write("type1.json", clearWallet(kSeed + kPublic, kPublic, 1)), c), kNotAWallet);
  e2e::ExpectFailure(e2e::Sign(dir_.Path("none.json"), c), kNotAWallet);
  e2e::ExpectFailure(e2e::Sign(write("noversion.json", R"({"private_key":"00","public_key":"00"})"), c),
                kNotAWallet);
  // The spaces alone fill the size limit, so with the wallet in front the file is over it,
  // although its JSON is still well formed. Only the size can be the reason for the refusal.
  e2e::ExpectFailure(e2e::Sign(write("big.json", clearWallet(kSeed + kPublic, kPublic) +
                                           std::string(keystore::kMaxKeystoreBytes, ' ')),
                     c),
                kNotAWallet);
  // This device never ends, so reading has to stop at the size limit; a reader that waited for the
  // end of the file would never return.
  e2e::ExpectFailure(e2e::Sign("/dev/zero", c), kNotAWallet);
  // The wallet loads, but its public key is not hex. This has a message of its own and comes
  // before the notice.
  e2e::ExpectFailure(e2e::Sign(write("badpub.json", clearWallet(kSeed + kPublic, "xyz")), c),
                e2e::Line(pinproof::kInvalidWalletPublicKey));
  // Dropping two digits leaves 31 bytes, which is valid hex of the wrong length.
  e2e::ExpectFailure(e2e::Sign(write("shortpub.json", clearWallet(kSeed + kPublic, kPublic.substr(2))), c),
                e2e::Line(pinproof::kInvalidWalletPublicKey));

  // The notice has been written by the time the key turns out to be unusable.
  const std::string cOther = write("c2.json", freshChallenge(kOtherPublic));
  // The challenge is made for the same public key that the wallet states, so validation passes and
  // the notice appears. Only then does the seed turn out to belong to another key.
  e2e::ExpectFailure(e2e::Sign(write("mismatch.json", clearWallet(kSeed + kOtherPublic, kOtherPublic)), cOther),
                notice(kOtherPublic) + e2e::Line(signer::kCannotUnlock));
  // Here the private key is the 32-byte seed alone, without the public key that should follow it,
  // and again this is found only after the notice.
  e2e::ExpectFailure(e2e::Sign(write("seed.json", clearWallet(kSeed, kPublic)), c),
                notice(kPublic) + e2e::Line(signer::kCannotUnlock));
}

// The way a holder feeds a wallet decrypted by another program: -wallet <(command).
TEST_F(CommandTest, WalletFromAPipe) {
  if (kUnderRunner) GTEST_SKIP() << "process substitution hands over a Linux pipe path";
  const std::string text = freshChallenge(kPublic);
  const std::string c = write("c.json", text);
  // With -c the words after the script become $0, $1 and $2, so the paths are passed as they are
  // and never parsed by the shell. The exec replaces bash with the signer, whose exit status is
  // then the one seen. Bash is named because a plain sh may not know <(...).
  const auto r = e2e::Run({"/bin/bash", "-c", "exec \"$0\" -wallet <(cat \"$1\") -challenge \"$2\"",
                           kSigner, wallet_, c});
  e2e::ExpectProof(r, text, kPublic);
}

TEST_F(CommandTest, UpperCaseStoredKeyComesOutLowerCase) {
  std::string upper = kPublic;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and plain char may be signed.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string text = freshChallenge(kPublic);
  // Both keys in the wallet are in upper case while the challenge and the expected proof use lower
  // case, so the comparison must be of bytes and the output must be written anew rather than
  // copied.
  e2e::ExpectProof(e2e::Sign(write("upper.json", clearWallet(kSeed + upper, upper)), write("c.json", text)),
              text, kPublic);
}

TEST_F(CommandTest, WriteErrorOnStandardOutput) {
  const std::string c = write("c.json", freshChallenge(kPublic));
  e2e::RunOptions options;
  // Writes to this device fail as if the disk were full, which tests the last step of a run that
  // has otherwise succeeded.
  options.stdoutPath = "/dev/full";
  const auto r = e2e::Sign(wallet_, c, options);
  EXPECT_EQ(r.exitCode, 1);
  // The notice is part of the prefix and not of the reason, so it is checked exactly under a
  // runner too.
  expectReason(r.err, notice(kPublic) + "write /dev/stdout: ", "No space left on device");
}

TEST_F(CommandTest, EncryptedWalletNeedsATerminal) {
  const std::string path = dir_.Path("enc.json");
  const std::string passphrase = write("pass.txt", "secret\n");
  // One pass over 64 KiB with a single thread keeps the key derivation quick; the test is about
  // where the passphrase comes from and not about its strength.
  const auto made = e2e::Run({kTool, "wallet", "-out", path, "-seed", kSeed, "-encrypt", "-time",
                              "1", "-memory", "64", "-threads", "1", "-passphrase-file",
                              passphrase});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out, address(kPublic) + "\n");
  const std::string c = write("c.json", freshChallenge(kPublic));
  // The wallet is recognised and the notice written before the passphrase is needed, so the lack
  // of a terminal is reported after the notice.
  e2e::ExpectFailure(e2e::Sign(path, c), notice(kPublic) + e2e::Line(cli::kNotInteractiveMessage));
  e2e::RunOptions fromFile;
  fromFile.stdinPath = passphrase;
  // The right passphrase on a redirected standard input changes nothing: the signer takes it from
  // a terminal only.
  e2e::ExpectFailure(e2e::Sign(path, c, fromFile),
                notice(kPublic) + e2e::Line(cli::kNotInteractiveMessage));
}

// A passphrase file holds one line: a final LF or CR LF (as Windows editors and cmd's echo
// write it) and one leading UTF-8 byte order mark are dropped; a control character that is
// left (other than tab) could never be typed, so no wallet is made.
TEST_F(CommandTest, ToolTakesThePassphraseFileAsOneLine) {
  // One line end and one mark are removed, and what is left is judged. "secret\n\n" keeps an LF
  // and is refused. Two byte order marks lose one, and the other stays as part of the passphrase.
  // The NUL case gives its length of 8, because the string would otherwise end at the NUL.
  const struct {
    const char* name;
    std::string content;
    std::optional<std::string> sealedUnder;  // none: refused
  } cases[] = {
      {"LF", "secret\n", "secret"},
      {"CR LF", "secret\r\n", "secret"},
      {"no line end", "secret", "secret"},
      {"a final CR alone", "secret\r", std::nullopt},
      {"two LFs", "secret\n\n", std::nullopt},
      {"two CR LFs", "secret\r\n\r\n", std::nullopt},
      {"a CR inside", "sec\rret\n", std::nullopt},
      {"two lines", "secret\nmore\n", std::nullopt},
      {"a byte order mark", "\xEF\xBB\xBFsecret\r\n", "secret"},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFsecret", "\xEF\xBB\xBFsecret"},
      {"a byte order mark inside", "sec\xEF\xBB\xBFret", "sec\xEF\xBB\xBFret"},
      {"a tab", "sec\tret\n", "sec\tret"},
      {"a NUL", std::string("sec\0ret\n", 8), std::nullopt},
      {"a backspace", "secret\b\n", std::nullopt},
      {"an escape", "\x1b[Asecret\n", std::nullopt},
      {"a unit separator", "sec\x1fret", std::nullopt},
      {"a DEL", "secret\x7f", std::nullopt},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own wallet path, because the tool does not replace an existing file and a
    // wallet from an earlier case would change the outcome.
    const std::string path = dir_.Path("one_line" + std::to_string(++run) + ".json");
    const auto r = e2e::Run({kTool, "wallet", "-out", path, "-seed", kSeed, "-encrypt", "-time",
                             "1", "-memory", "64", "-threads", "1", "-passphrase-file",
                             write("pass" + std::to_string(run) + ".txt", c.content)});
    if (!c.sealedUnder) {
      e2e::ExpectFailure(r, "-passphrase-file: the passphrase holds a control character, which no "
                       "prompt can take\n");
      EXPECT_FALSE(fs::exists(path)) << "a refused passphrase made a wallet";
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The wallet is opened again through the library with the passphrase that should have sealed
    // it. Had the tool removed a byte too many or too few, the key would not come out.
    const auto wallet = keystore::LoadFromFile(path);
    ASSERT_TRUE(wallet) << wallet.error().message;
    // The span is built with an explicit length over the string's bytes, so the bytes of a mark or
    // a tab reach the key derivation unchanged.
    const auto key = wallet->GetPrivateKey(std::span(
        reinterpret_cast<const std::uint8_t*>(c.sealedUnder->data()), c.sealedUnder->size()));
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(base::EncodeHex(key->bytes()), kSeed + kPublic);
  }
}

// -encrypt never seals under an empty passphrase, wherever it came from.
TEST_F(CommandTest, ToolRefusesToEncryptUnderAnEmptyPassphrase) {
  // Each of these leaves nothing once the line end and the mark are removed, so the test for
  // emptiness has to come after the removal and not before it.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"/dev/null", "/dev/null"},
      {"an empty file", write("empty.txt", "")},
      {"a line end alone", write("lf.txt", "\n")},
      {"a CR LF alone", write("crlf.txt", "\r\n")},
      {"a byte order mark alone", write("bom.txt", "\xEF\xBB\xBF\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (kUnderRunner && c.file == "/dev/null") continue;  // a Linux device path
    // The cases can share one path because none of them may create the file, which is checked
    // after each run.
    const std::string path = dir_.Path("empty.json");
    e2e::ExpectFailure(e2e::Run({kTool, "wallet", "-out", path, "-encrypt", "-time", "1",
                                 "-memory", "64", "-threads", "1", "-passphrase-file", c.file}),
                       std::string(tool::kEmptyPassphrase) + "\n");
    EXPECT_FALSE(fs::exists(path)) << "a wallet was sealed under an empty passphrase";
  }
}

// A named pipe whose writer opens it only once the tool is reading: the tool waits for the
// writer and seals under what it wrote.
TEST_F(CommandTest, ToolWaitsForTheWriterOfAPassphrasePipe) {
  if (kUnderRunner) GTEST_SKIP() << "a POSIX named pipe";
  const std::string fifo = dir_.Path("pass.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening for writing without waiting succeeds only once a reader has the pipe open.
  bool written = false;
  std::thread writer([&] {
    // The deadline ends the thread even when the tool never opens the pipe; without it the join
    // below would wait for ever.
    const auto deadline = steady_clock::now() + seconds{30};
    int fd = -1;
    while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds{1});
    }
    if (fd < 0) return;
    // During this pause the pipe has a writer but no data, so the tool has to go on waiting for
    // bytes after the writer has arrived.
    std::this_thread::sleep_for(milliseconds{20});  // a writer that is slow to start
    // The 12 bytes are the 11 of the passphrase and the line end. A short write leaves the flag
    // false and the test fails at its assertion.
    written = ::write(fd, "pipe secret\n", 12) == 12;
    ::close(fd);
  });
  const std::string path = dir_.Path("piped.json");
  e2e::RunOptions options;
  // The tool gets longer than the writer's 30 seconds, so a missed opening is reported by the
  // writer's flag and a hang still ends.
  options.timeout = seconds{60};
  const auto r = e2e::Run({kTool, "wallet", "-out", path, "-seed", kSeed, "-encrypt", "-time", "1",
                           "-memory", "64", "-threads", "1", "-passphrase-file", fifo},
                          options);
  // Joining first makes the plain bool safe to read here, since the thread has finished with it.
  writer.join();
  ASSERT_TRUE(written) << "the tool never opened the pipe";
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto wallet = keystore::LoadFromFile(path);
  ASSERT_TRUE(wallet) << wallet.error().message;
  // The line end that the writer sent is not part of the passphrase.
  const std::string passphrase = "pipe secret";
  const auto key = wallet->GetPrivateKey(
      std::span(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()));
  ASSERT_TRUE(key) << "not sealed under what the pipe's writer wrote";
  EXPECT_EQ(base::EncodeHex(key->bytes()), kSeed + kPublic);
}

TEST_F(CommandTest, ToolSaysWhenTheKeyIsStoredInTheClear) {
  const auto clear = e2e::Run({kTool, "wallet", "-out", dir_.Path("clear.json"), "-seed", kSeed});
  EXPECT_EQ(clear.exitCode, 0);
  EXPECT_EQ(clear.out, address(kPublic) + "\n");
  // The address goes to standard output and the note to standard error, so a script that captures
  // the address gets nothing else.
  EXPECT_EQ(clear.err, std::string(tool::kClearKeyNote) + "\n");
  const auto sealed = e2e::Run({kTool, "wallet", "-out", dir_.Path("sealed.json"), "-encrypt",
                                "-time", "1", "-memory", "64", "-threads", "1",
                                "-passphrase-file", write("pass.txt", "secret\n")});
  EXPECT_EQ(sealed.exitCode, 0);
  // The encrypted wallet must bring no note, which shows that the note depends on how the key is
  // stored and is not printed on each run.
  EXPECT_EQ(sealed.err, "");
}

// The new wallet and its folder reach the disk before the address is printed, and a failure
// at any of those steps (made to happen by strace) removes the file and says why.
TEST_F(CommandTest, ToolFlushesTheNewWalletOrRemovesIt) {
  if (kUnderRunner) GTEST_SKIP() << "strace traces Linux programs";
  if (kTool != e2e::BuiltTool()) {
    // Such as the memcheck stand-in: Valgrind's own writes and flushes would take the faults.
    GTEST_SKIP() << "PINPROOF_TOOL names another program, whose calls strace would fault too";
  }
  const std::string strace = "/usr/bin/strace";
  // Finding the program is not enough: tracing itself may be forbidden, as in some containers, so
  // a trial run on a harmless command decides.
  if (::access(strace.c_str(), X_OK) != 0 || e2e::Run({strace, "-o", "/dev/null", "true"}).exitCode != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string path = dir_.Path("flushed.json");
  // "when" picks which call of that name fails. The first fsync is the one on the wallet and the
  // second the one on its folder, so the three rows break the write, the file's flush and the
  // folder's flush in turn.
  const struct {
    const char* inject;
    std::string err;
  } cases[] = {
      {"write:error=ENOSPC:when=1", "write " + path + ": No space left on device\n"},
      {"fsync:error=EIO:when=1", "fsync " + path + ": Input/output error\n"},
      {"fsync:error=EIO:when=2", "fsync " + dir_.Dir() + ": Input/output error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inject);
    // LeakSanitizer cannot run under ptrace: in a sanitized build its fatal error would
    // follow the line under test; in any other build the variable is read by nothing.
    const auto r = e2e::Run({strace, "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                             "-e", "trace=write,fsync", "-e", std::string("inject=") + c.inject,
                             kTool, "wallet", "-out", path});
    // The trace itself is thrown away, so standard error holds the tool's line alone and can be
    // compared in full.
    e2e::ExpectFailure(r, c.err);
    // The check also protects the next case, which uses the same path and would otherwise fail
    // because the file exists.
    EXPECT_FALSE(fs::exists(path)) << "the partial wallet was left behind";
  }
}

// A proof as it comes back from a console, an editor or a shell: the layout is read past,
// anything else is still refused, and the signature decides.
TEST_F(CommandTest, ToolVerifiesAPastedProof) {
  const std::string c = write("c.json", freshChallenge(kPublic));
  const std::string line = e2e::Sign(wallet_, c).out;
  ASSERT_EQ(line.back(), '\n');
  // The final newline is removed so that each case can add the line ending it is about.
  const std::string proof = line.substr(0, line.size() - 1);
  std::string flipped = proof;
  // The text ends with a quote and a brace, so the fifth character from the end is a digit of the
  // signature. Changing it to another digit keeps the JSON and the length valid and leaves only
  // the signature to fail.
  const std::size_t digit = flipped.size() - 5;
  flipped[digit] = flipped[digit] == '0' ? '1' : '0';
  // The line broken every `width` characters with `lineEnd`, as a console wraps it.
  const auto wrapped = [](const std::string& text, std::size_t width, const std::string& lineEnd) {
    std::string out;
    // The line end follows the last piece too: 200 characters at width 80 become pieces of 80, 80
    // and 40, each followed by it.
    for (std::size_t at = 0; at < text.size(); at += width) out += text.substr(at, width) + lineEnd;
    return out;
  };
  const auto utf16 = [](const std::string& text, bool littleEndian) {
    // The byte order mark comes first, then two bytes for each character: "A" becomes 41 00 in
    // little-endian order and 00 41 in big-endian. This holds for ASCII, which is what a proof
    // consists of.
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char ch : text) out += littleEndian ? std::string{ch, '\0'} : std::string{'\0', ch};
    return out;
  };
  const std::string verified = std::string(tool::kVerifiedFor) + address(kPublic) + "\n";
  const std::string invalid = std::string(tool::kRejected) + "invalid proof: ";
  const std::string fails = std::string(tool::kRejected) + e2e::Line(pinproof::kSignatureFails);
  // The cases fall into three groups: layout that is read past, altered signatures that must still
  // reach the signature check through the same layouts, and input that is refused as no proof at
  // all. Dropping the first two bytes of a UTF-16 text removes its mark, so the zero bytes in it
  // are no longer understood.
  const struct {
    const char* name;
    std::string content;
    std::string err;  // empty: verified; otherwise the start of the refusal
  } cases[] = {
      {"as printed", proof + "\n", ""},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + proof + "\r\n", ""},
      {"CR LF", proof + "\r\n", ""},
      {"no line end", proof, ""},
      {"wrapped at 80 columns", wrapped(proof, 80, "\r\n"), ""},
      {"wrapped inside the digits, with spaces and tabs", wrapped(proof, 37, " \t\n  "), ""},
      {"UTF-16 with a byte order mark, as PowerShell 5.1 writes it", utf16(proof + "\r\n", true), ""},
      {"UTF-16 big-endian", utf16(wrapped(proof, 120, "\n"), false), ""},
      {"a flipped digit, wrapped, with a byte order mark",
       "\xEF\xBB\xBF" + wrapped(flipped, 80, "\r\n"), fails},
      {"a flipped digit in UTF-16", utf16(flipped, true), fails},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + proof, invalid},
      {"UTF-16 without a byte order mark", utf16(proof, true).substr(2), invalid},
      {"UTF-16 with a unit past ASCII", utf16(proof, true) + std::string("\xB7\0", 2), invalid},
      {"UTF-16 with an odd byte", utf16(proof, true) + "x", invalid},
      {"a form feed", proof.substr(0, 40) + "\f" + proof.substr(40), invalid},
      {"a no-break space", proof.substr(0, 40) + "\xC2\xA0" + proof.substr(40), invalid},
  };
  int run = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto r = e2e::Run(
        {kTool, "verify", "-challenge", c, "-proof", write("pasted" + std::to_string(++run), k.content)});
    if (k.err.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, verified);
      continue;
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, because the decoder's own detail may follow "invalid proof: ".
    EXPECT_EQ(r.err.substr(0, k.err.size()), k.err) << r.err;
  }
}

// --version and -V are `version`; `help CMD` is that command's own help (as `CMD -h` gives it).
TEST_F(CommandTest, ToolAnswersVersionAndHelpAsOtherProgramsDo) {
  // The output of the plain command serves as the reference, so the test need not change when the
  // version does.
  const auto version = e2e::Run({kTool, "version"});
  ASSERT_EQ(version.exitCode, 0);
  for (const std::string spelling : {"--version", "-V"}) {
    SCOPED_TRACE(spelling);
    const auto r = e2e::Run({kTool, spelling});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, version.out);
    EXPECT_EQ(r.err, "");
  }
  for (const std::string command : {"wallet", "issue", "verify", "version"}) {
    SCOPED_TRACE(command);
    const auto own = e2e::Run({kTool, command, "-h"});
    const auto help = e2e::Run({kTool, "help", command});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, "");
    // Both runs must give the same text, and on standard error, so neither form can drift from the
    // other.
    EXPECT_EQ(help.err, own.err);
    EXPECT_EQ(help.err.find("Commands:"), std::string::npos) << "more than the command's help";
  }
  const auto unknown = e2e::Run({kTool, "help", "frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  // The 29 characters are exactly the first line with its newline; what follows it is left open.
  EXPECT_EQ(unknown.err.substr(0, 29), "unknown command \"frobnicate\"\n");
}

// -proof - is standard input. A file that cannot be read is reported as it is, never as a
// refused proof.
TEST_F(CommandTest, ToolVerifiesFromStandardInputAndTellsReadFailuresApart) {
  const std::string c = write("c.json", freshChallenge(kPublic));
  // The proof file is made by the signer itself, so the first run below must succeed and later
  // failures can only come from what is changed.
  const std::string p = write("p.json", e2e::Sign(wallet_, c).out);
  e2e::RunOptions fromStdin;
  fromStdin.stdinPath = p;
  const auto piped = e2e::Run({kTool, "verify", "-challenge", c, "-proof", "-"}, fromStdin);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, std::string(tool::kVerifiedFor) + address(kPublic) + "\n");
  // One byte over the limit is enough. The refusal has to name standard input, since there is no
  // path to name.
  fromStdin.stdinPath = write("big.json", std::string(tool::kMaxProofBytes + 1, ' '));
  e2e::ExpectFailure(e2e::Run({kTool, "verify", "-challenge", c, "-proof", "-"}, fromStdin),
                     std::string(tool::kRejected) +
                         e2e::Line(base::LargerThanMessage(base::kStandardInputName,
                                                           tool::kMaxProofBytes)));

  const std::string missing = dir_.Path("missing.json");
  // Each row replaces one of the two files by a missing one and leaves the other good, so both
  // options are shown to report the path they could not open.
  for (const auto& [args, prefix] :
       {std::pair{std::vector<std::string>{"-challenge", c, "-proof", missing}, "open " + missing + ": "},
        std::pair{std::vector<std::string>{"-challenge", missing, "-proof", p}, "open " + missing + ": "}}) {
    SCOPED_TRACE(prefix);
    std::vector<std::string> argv{kTool, "verify"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = e2e::Run(argv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // The prefix starts with "open", so the words for a refused proof must not stand in front of
    // it.
    expectReason(r.err, prefix, "No such file or directory");
  }
}

TEST_F(CommandTest, ToolIssuesAndVerifies) {
  const std::string path = dir_.Path("tool.json");
  // Without a seed the tool makes its own key, so the test knows the address only from this
  // output.
  const auto made = e2e::Run({kTool, "wallet", "-out", path});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const auto again = e2e::Run({kTool, "wallet", "-out", path});
  EXPECT_EQ(again.exitCode, 1);  // never replaces a wallet

  // The challenge is issued for the tool's new wallet and signed with that same wallet, which
  // takes the output of each program through the other.
  const auto issued = e2e::Run({kTool, "issue", "-wallet", path, "-ttl", "120"});
  ASSERT_EQ(issued.exitCode, 0) << issued.err;
  const std::string c = write("issued.json", issued.out);
  const auto proof = e2e::Sign(path, c);
  ASSERT_EQ(proof.exitCode, 0) << proof.err;
  const std::string p = write("proof.json", proof.out);
  const auto verified = e2e::Run({kTool, "verify", "-challenge", c, "-proof", p});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  // The output of the first run already ends in a newline, so none is added here.
  EXPECT_EQ(verified.out, std::string(tool::kVerifiedFor) + made.out);

  std::string forged = proof.out;
  // The output still has its newline, so this position is the last digit but one of the signature.
  forged[forged.size() - 5] = forged[forged.size() - 5] == '0' ? '1' : '0';
  const auto rejected = e2e::Run({kTool, "verify", "-challenge", c, "-proof", write("f.json", forged)});
  EXPECT_EQ(rejected.exitCode, 1);
  EXPECT_EQ(rejected.err, std::string(tool::kRejected) + e2e::Line(pinproof::kSignatureFails));
}

// The tool's refusals: the first line of standard error, exactly; a wrong command line
// (status 2) is followed by a usage text.
TEST_F(CommandTest, ToolErrorPaths) {
  const std::string c = write("c.json", freshChallenge(kPublic));
  const std::string good = e2e::Sign(wallet_, c).out;
  ASSERT_FALSE(good.empty());
  // The 13 is the length of the field name with its quotes, colon and opening quote; the 128
  // digits after it are the 64 bytes of the signature.
  const std::string signature = good.substr(good.find("\"signature\":\"") + 13, 128);
  // Proofs are put together from a real key and signature so that each row has a single fault and
  // reaches the check it names.
  const auto proof = [&](const std::string& name, const std::string& publicKey,
                         const std::string& sig) {
    return write(name, "{\"public_key\":\"" + publicKey + "\",\"signature\":\"" + sig + "\"}\n");
  };
  const struct {
    std::vector<std::string> args;
    int exitCode;
    // For status 2 this is only the start, since the usage text follows; for status 1 it must be
    // the whole of standard error.
    std::string firstLines;
  } cases[] = {
      {{"frobnicate"}, 2, "unknown command \"frobnicate\"\nUsage: "},
      {{}, 2, "Usage: "},
      {{"wallet"}, 2, "-out" + e2e::Line(tool::kIsRequired) + "Usage of "},
      {{"wallet", "-out", dir_.Path("s.json"), "-seed", "abc"}, 1, "-seed must be 64 hex digits\n"},
      {{"wallet", "-out", dir_.Path("s.json"), "-seed", kSeed + "00"}, 1,
       "-seed must be 64 hex digits\n"},
      {{"wallet", "-out", dir_.Path("s.json"), "-encrypt", "-time", "x"}, 1,
       "invalid value \"x\" for -time\n"},
      {{"wallet", "-out", dir_.Path("s.json"), "-encrypt", "-threads", "256"}, 1,
       "invalid value \"256\" for -threads\n"},
      // Refused before the passphrase is asked for (standard input is no terminal here).
      {{"wallet", "-out", dir_.Path("s.json"), "-encrypt", "-time", "257", "-memory", "262144"},
       1, "kdf_params: 257 passes over 262144 KiB is more than the limit of " +
           e2e::Line(keystore::kMaxKDFPassText)},
      {{"issue"}, 2, "-wallet" + e2e::Line(tool::kIsRequired) + "Usage of "},
      {{"issue", "-wallet="}, 2, "-wallet" + e2e::Line(tool::kIsRequired) + "Usage of "},
      {{"issue", "-wallet", wallet_, "-ttl", "soon"}, 1, "invalid value \"soon\" for -ttl\n"},
      {{"verify", "-challenge", c}, 2, "-proof" + e2e::Line(tool::kIsRequired) + "Usage of "},
      {{"verify", "-proof", c}, 2, "-challenge" + e2e::Line(tool::kIsRequired) + "Usage of "},
      {{"verify", "-challenge", c, "-proof", proof("p1.json", kPublic.substr(2), signature)}, 1,
       std::string(tool::kRejected) + e2e::Line(pinproof::kInvalidProofKey)},
      {{"verify", "-challenge", c, "-proof", proof("p2.json", kPublic, signature.substr(2))}, 1,
       std::string(tool::kRejected) + e2e::Line(pinproof::kInvalidProofSignature)},
      {{"verify", "-challenge", c, "-proof", proof("p3.json", kOtherPublic, signature)}, 1,
       std::string(tool::kRejected) + e2e::Line(pinproof::kMismatchedChallenge)},
      {{"verify", "-challenge", dir_.Path(""), "-proof", c}, 1,
       std::string(tool::kRejected) + e2e::Line(pinproof::kNotSmallChallenge)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.args));
    std::vector<std::string> argv{kTool};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    const auto r = e2e::Run(argv);
    EXPECT_EQ(r.exitCode, k.exitCode) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, k.firstLines.size()), k.firstLines) << r.err;
    // A refusal with status 1 must not be followed by the usage, so here nothing may come after
    // the expected text.
    if (k.exitCode == 1) {
      EXPECT_EQ(r.err, k.firstLines);
    }
  }
  // The refused wallet runs share this path, so one check at the end covers them together.
  EXPECT_FALSE(fs::exists(dir_.Path("s.json"))) << "a refused run wrote a wallet";
}

TEST_F(CommandTest, ToolRefusesEncryptionOptionsWithoutEncrypt) {
  const std::string pass = write("pass.txt", "secret\n");
  // Each option appears alone with a value that is valid under -encrypt, so the missing -encrypt
  // is the only thing to object to.
  const std::vector<std::vector<std::string>> cases = {
      {"-passphrase-file", pass}, {"-time", "1"}, {"-memory", "64"}, {"-threads", "1"}};
  for (const auto& option : cases) {
    SCOPED_TRACE(option[0]);
    const std::string path = dir_.Path("plain.json");
    const auto r = e2e::Run({kTool, "wallet", "-out", path, option[0], option[1]});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    const std::string line = option[0] + " needs -encrypt\n";
    EXPECT_EQ(r.err.substr(0, line.size()), line);
    EXPECT_NE(r.err.find("Usage of "), std::string::npos) << r.err;
    // Going on without encryption would leave the key in the clear for someone who had plainly
    // asked for a passphrase, so no file may exist.
    EXPECT_FALSE(fs::exists(path)) << "a clear-key wallet was written";
  }
}

TEST_F(CommandTest, ToolIssuesOnlyWithATtlInRange) {
  const std::string path = dir_.Path("ttl.json");
  ASSERT_EQ(e2e::Run({kTool, "wallet", "-out", path}).exitCode, 0);
  const std::string refused = tool::TtlOutOfRange() + "\n";
  // This fixes the limit at 660 seconds independently of the constant in the program, so changing
  // it there makes the test fail.
  EXPECT_NE(refused.find(" 660 seconds ahead"), std::string::npos) << refused;
  // The values lie just outside the range on both sides (0 and 661), far outside it, and at both
  // ends of a signed 64-bit number. The last two would overflow if the lifetime were added to the
  // clock before its range is checked.
  for (const std::string ttl : {"0", "-1", "661", "3600", "315360000", "9223372036854775807",
                                "-9223372036854775808"}) {
    SCOPED_TRACE(ttl);
    e2e::ExpectFailure(e2e::Run({kTool, "issue", "-wallet", path, "-ttl", ttl}), refused);
  }
  // Both ends of the range are themselves allowed.
  for (const auto& [ttl, lifetime] : {std::pair{"1", seconds{1}}, std::pair{"660", seconds{660}}}) {
    SCOPED_TRACE(ttl);
    // The time is taken before the tool starts and again after it ends, so the moment of issue
    // lies between the two however slow the run is.
    const auto before = base::Instant::Now();
    const auto issued = e2e::Run({kTool, "issue", "-wallet", path, "-ttl", ttl});
    ASSERT_EQ(issued.exitCode, 0) << issued.err;
    const auto challenge = pinproof::DecodeChallenge(issued.out);
    ASSERT_TRUE(challenge) << issued.out;
    const auto expiry = base::ParseRfc3339(challenge->ExpiresAt);
    ASSERT_TRUE(expiry) << challenge->ExpiresAt;
    // The text keeps whole seconds, so up to one second may be lost. Issued at 10.7 with a
    // lifetime of 1, the expiry 11.7 is stored as 11, which is still not below 10.7 + 0.
    EXPECT_GE(*expiry, before + (lifetime - seconds{1})) << challenge->ExpiresAt;
    EXPECT_LE(*expiry, base::Instant::Now() + lifetime + seconds{1}) << challenge->ExpiresAt;
  }
}

// With libgcrypt in FIPS mode (which now serves AES-GCM only) the programs make and read
// clear wallets, issue, sign and verify; only sealing a wallet is refused, in one line.
TEST_F(CommandTest, FipsModeSignsAndRefusesOnlyEncryptingAWallet) {
  ::setenv("LIBGCRYPT_FORCE_FIPS_MODE", "1", 1);
  const std::string path = dir_.Path("fips.json");
  // The seed is that of the fixture's wallet, so the challenge issued for this file can be signed
  // with the other one below.
  const auto made = e2e::Run({kTool, "wallet", "-out", path, "-seed", kSeed});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  const auto issued = e2e::Run({kTool, "issue", "-wallet", path, "-ttl", "120"});
  EXPECT_EQ(issued.exitCode, 0) << issued.err;
  const std::string c = write("c.json", issued.out);
  const auto signed_ = e2e::Sign(wallet_, c);
  e2e::ExpectProof(signed_, issued.out, kPublic);
  const auto verified =
      e2e::Run({kTool, "verify", "-challenge", c, "-proof", write("p.json", signed_.out)});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;

  const std::string sealed = dir_.Path("fips_sealed.json");
  e2e::ExpectFailure(
      e2e::Run({kTool, "wallet", "-out", sealed, "-encrypt", "-time", "1", "-memory", "64",
                "-threads", "1", "-passphrase-file", write("pass.txt", "secret\n")}),
      std::string(crypto::kFipsRefusesSealing) + "\n");
  ::unsetenv("LIBGCRYPT_FORCE_FIPS_MODE");
  // The refusal comes from the encryption itself, so this makes sure that no file was left by the
  // steps before it.
  EXPECT_FALSE(fs::exists(sealed)) << "a refused encryption left a wallet";
}

// Past a file-size limit the write fails (EFBIG) instead of the signal ending the tool, and
// the partial wallet is removed, so the next run can write it.
TEST_F(CommandTest, ToolLeavesNoPartialWalletPastAFileSizeLimit) {
  if (kUnderRunner) GTEST_SKIP() << "a Linux resource limit does not carry over to a runner";
  if (kTool != e2e::BuiltTool()) {
    // Such as the memcheck stand-in, whose Valgrind log the limit would cut short too.
    GTEST_SKIP() << "PINPROOF_TOOL names another program, which may write files of its own";
  }
  const std::string path = dir_.Path("limited.json");
  e2e::RunOptions limited;
  limited.fileSizeLimit = 128;  // less than a wallet, more than the error line
  const auto r = e2e::Run({kTool, "wallet", "-out", path}, limited);
  // The exact line shows that the tool went on after the failed write and reported it; a process
  // ended by the signal would have printed nothing.
  e2e::ExpectFailure(r, "write " + path + ": File too large\n");
  EXPECT_FALSE(fs::exists(path));
  // The tool does not replace an existing wallet, so success at the same path, now without the
  // limit, confirms that nothing was left there.
  EXPECT_EQ(e2e::Run({kTool, "wallet", "-out", path}).exitCode, 0);
}

}  // namespace
