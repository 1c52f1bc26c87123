#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/file.hpp"
#include "base/hex.hpp"
#include "base/utf8.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "cli/prompt.hpp"
#include "commands.hpp"
#include "crypto/ed25519.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

// No prompt delivers a C0 control other than tab, nor DEL: they end, erase or close the
// line, or raise a signal, before they could become part of it.
bool typeable(std::uint8_t byte) { return byte == '\t' || (byte >= 0x20 && byte != 0x7F); }

// The passphrase in a file is its one line: a final LF, or CR LF as Windows editors and
// cmd's echo end it, is no part of it, and neither is one leading UTF-8 byte order mark
// (Notepad's "UTF-8 with BOM", PowerShell 5's UTF8). A control character left over could
// never be typed at the prompt, so a wallet sealed under it could never be unlocked.
// A named pipe is the usual way to keep the passphrase off the disk, and its writer tends to
// start after this reader: the open waits for it.
base::Result<base::SecretBuffer> passphraseFromFile(const std::string& passphraseFile) {
  auto bytes = base::ReadSecretFile(passphraseFile, kMaxPassphraseFileBytes,
                                    base::PipeOpening::kWaitForWriter);
  if (!bytes) return bytes;
  if (bytes->view().starts_with(base::kUtf8ByteOrderMark)) {
    *bytes = base::SecretBuffer(bytes->bytes().subspan(base::kUtf8ByteOrderMark.size()));
  }
  const auto endsWith = [&bytes](char c) {
    return !bytes->empty() && bytes->data()[bytes->size() - 1] == static_cast<std::uint8_t>(c);
  };
  if (endsWith('\n')) {
    bytes->pop_back();
    if (endsWith('\r')) bytes->pop_back();
  }
  if (!std::ranges::all_of(bytes->bytes(), typeable)) {
    return base::Fail(
        "-passphrase-file: the passphrase holds a control character, which no prompt can take");
  }
  return bytes;
}

// `whenReading` runs once the first prompt reads: the work area is made ready from then on.
base::Result<base::SecretBuffer> typedPassphrase(const std::function<void()>& whenReading) {
  auto first = cli::ReadPassphrase("New wallet passphrase: ", whenReading);
  if (!first) return first;
  auto again = cli::ReadPassphrase("Repeat the passphrase: ");
  if (!again) return again;
  if (first->view() != again->view()) return base::Fail("the passphrases differ");
  return first;
}

// An empty passphrase (an empty file, /dev/null, Enter twice) would seal the key under
// nothing while the holder believes it protected.
base::Result<base::SecretBuffer> newPassphrase(const std::string& passphraseFile,
                                               const std::function<void()>& whenReading) {
  auto passphrase =
      passphraseFile.empty() ? typedPassphrase(whenReading) : passphraseFromFile(passphraseFile);
  if (passphrase && passphrase->empty()) return base::Fail(std::string(kEmptyPassphrase));
  return passphrase;
}

// The seed option as bytes: none when it is not given (a random seed).
base::Result<base::SecretBuffer> seedOf(const std::string& seedHex) {
  if (seedHex.empty()) return base::SecretBuffer();
  auto seed = base::DecodeHexSecret(seedHex);
  if (!seed || seed->size() != crypto::kEd25519SeedBytes) {
    return base::Fail("-seed must be 64 hex digits");
  }
  return seed;
}

std::string withDefault(const char* what, auto value) {
  return std::string(what) + " (default " + std::to_string(value) + ")";
}

// The command's options; the usage texts name the wallet's own Argon2id defaults.
struct Options {
  std::string out, seed, time, memory, threads, passphraseFile;
  bool encrypt = false;
  const keystore::EncryptionSettings defaults;
  const std::string timeUsage = withDefault("Argon2id passes", defaults.Time);
  const std::string memoryUsage = withDefault("Argon2id memory in KiB", defaults.Memory);
  const std::string threadsUsage = withDefault("Argon2id lanes", defaults.Threads);

  explicit Options(cli::FlagSet& flags) {
    flags.String("out", "the new wallet file (must not exist)", &out, "file");
    flags.String("seed", "the Ed25519 seed as 64 hex digits (default: random)", &seed, "hex");
    flags.Bool("encrypt", "encrypt the key under a passphrase", &encrypt);
    flags.String("time", timeUsage, &time, "n");
    flags.String("memory", memoryUsage, &memory, "kib");
    flags.String("threads", threadsUsage, &threads, "n");
    flags.String("passphrase-file", "read the passphrase from this file (default: the terminal)",
                 &passphraseFile, "file");
  }
};

int runWallet(CommandLine<Options>& line, Args args) {
  auto& [flags, options] = line;
  keystore::EncryptionSettings settings = options.defaults;
  if (auto stop = line.Parse(args, {{"out", &options.out}})) return *stop;
  // These shape only an encrypted key; given alone they would leave the key in the clear
  // while the user believes it sealed.
  for (const char* name : {"passphrase-file", "time", "memory", "threads"}) {
    if (!options.encrypt && flags.Given(name)) {
      cli::WriteStderr("-" + std::string(name) + " needs -encrypt\n" + flags.Usage());
      return cli::kExitUsage;
    }
  }
  // An option given replaces its default.
  const auto take = [&flags](const char* name, const std::string& text, auto& field) {
    if (!flags.Given(name)) return base::Result<void>{};
    auto value = ParseNumber<std::remove_reference_t<decltype(field)>>(name, text);
    if (!value) return base::Result<void>(std::unexpected(value.error()));
    field = *value;
    return base::Result<void>{};
  };
  for (auto parsed : {take("time", options.time, settings.Time),
                      take("memory", options.memory, settings.Memory),
                      take("threads", options.threads, settings.Threads)}) {
    if (!parsed) return cli::Failed(parsed.error());
  }

  auto seed = seedOf(options.seed);
  if (!seed) return cli::Failed(seed.error());
  base::SecretBuffer passphrase;
  std::optional<crypto::argon2::PreparedWorkArea> workArea;
  if (options.encrypt) {
    // A wallet that could never be unlocked, or not in the memory this process may get, is
    // refused before the passphrase is asked for; the derivation's work area is made ready
    // while it is typed.
    auto prepared = keystore::PrepareUnlock(keystore::KDFParamsOf(settings));
    if (!prepared) return cli::Failed(prepared.error());
    workArea.emplace(std::move(*prepared));
    auto typed = newPassphrase(options.passphraseFile, [&workArea] { workArea->Begin(); });
    if (!typed) return cli::Failed(typed.error());
    passphrase = std::move(*typed);
  }
  std::optional<keystore::Sealing> sealing;
  if (options.encrypt) sealing = keystore::Sealing{passphrase.bytes(), settings, &*workArea};
  auto wallet = keystore::MakeWallet(seed->bytes(), sealing);
  passphrase.clear();
  if (!wallet) return cli::Failed(wallet.error());

  const auto identity = pinproof::IdentifyWallet(wallet->PublicKey);
  if (!identity) return cli::Failed(identity.error());
  const base::SecretBuffer text = keystore::Encode(*wallet);
  if (auto written = base::WriteNewFile(options.out, text.bytes()); !written) {
    return cli::Failed(written.error());
  }
  if (!options.encrypt) cli::WriteStderr(std::string(kClearKeyNote) + "\n");
  auto printed = cli::WriteStdout(identity->Address + "\n");
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace

constexpr Command kWallet =
    CommandOf<Options, runWallet>("wallet", "write a new wallet and print its address");

}  // namespace tool
