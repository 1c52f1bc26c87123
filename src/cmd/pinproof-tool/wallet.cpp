#include <algorithm>
#include <utility>

#include "base/file.hpp"
#include "base/hex.hpp"
#include "cli/output.hpp"
#include "cli/prompt.hpp"
#include "commands.hpp"
#include "crypto/ed25519.hpp"
#include "crypto/random.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

constexpr std::size_t kMaxPassphraseFileBytes = 4096;

base::Result<base::SecretBuffer> newPassphrase(const std::string& passphraseFile) {
  if (!passphraseFile.empty()) {
    auto bytes = base::ReadSecretFile(passphraseFile, kMaxPassphraseFileBytes);
    if (bytes && !bytes->empty() && bytes->data()[bytes->size() - 1] == '\n') bytes->pop_back();
    return bytes;
  }
  auto first = cli::ReadPassphrase("New wallet passphrase: ");
  if (!first) return first;
  auto again = cli::ReadPassphrase("Repeat the passphrase: ");
  if (!again) return again;
  if (first->view() != again->view()) return base::Fail("the passphrases differ");
  return first;
}

base::Result<base::SecretBuffer> newKey(const std::string& seedHex) {
  base::SecretBuffer key(crypto::kEd25519KeyBytes);
  if (seedHex.empty()) {
    crypto::RandomBytes(key.bytes().first(crypto::kEd25519SeedBytes));
  } else {
    auto seed = base::DecodeHexSecret(seedHex);
    if (!seed || seed->size() != crypto::kEd25519SeedBytes) {
      return base::Fail("-seed must be 64 hex digits");
    }
    std::copy(seed->data(), seed->data() + seed->size(), key.data());
  }
  auto publicKey = crypto::Ed25519PublicKeyFromSeed(key.bytes().first<crypto::kEd25519SeedBytes>());
  if (!publicKey) return std::unexpected(publicKey.error());
  std::copy(publicKey->begin(), publicKey->end(), key.data() + crypto::kEd25519SeedBytes);
  return key;
}

}  // namespace

int walletCommand(const std::string& program, Args args) {
  // No command-line argument holds a NUL byte, so this marks an option left out.
  const std::string unset(1, '\0');
  std::string out, seed, time = unset, memory = unset, threads = unset, passphraseFile = unset;
  bool encrypt = false;
  cli::FlagSet flags(program + " wallet");
  flags.String("out", "the new wallet file (must not exist)", &out, "file");
  flags.String("seed", "the Ed25519 seed as 64 hex digits (default: random)", &seed, "hex");
  flags.Bool("encrypt", "encrypt the key under a passphrase", &encrypt);
  flags.String("time", "Argon2id passes (default 3)", &time, "n");
  flags.String("memory", "Argon2id memory in KiB (default 65536)", &memory, "kib");
  flags.String("threads", "Argon2id lanes (default 4)", &threads, "n");
  flags.String("passphrase-file", "read the passphrase from this file (default: the terminal)",
               &passphraseFile, "file");
  if (auto stop = ParseCommandOptions(flags, args)) return *stop;
  if (out.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  // These shape only an encrypted key; given alone they would leave the key in the clear
  // while the user believes it sealed.
  for (const auto& [name, value] : {std::pair{"passphrase-file", &passphraseFile},
                                    std::pair{"time", &time}, std::pair{"memory", &memory},
                                    std::pair{"threads", &threads}}) {
    if (!encrypt && *value != unset) {
      cli::WriteStderr("-" + std::string(name) + " needs -encrypt\n" + flags.Usage());
      return kExitUsage;
    }
  }
  if (time == unset) time = "3";
  if (memory == unset) memory = "65536";
  if (threads == unset) threads = "4";
  if (passphraseFile == unset) passphraseFile.clear();

  auto key = newKey(seed);
  if (!key) return Fail(key.error().message);
  keystore::Keystore wallet;
  wallet.Version = 1;
  wallet.KeyType = keystore::kKeyTypeEd25519;
  wallet.PublicKey = base::EncodeHex(key->bytes().subspan(crypto::kEd25519SeedBytes));

  if (encrypt) {
    auto t = ParseNumber<std::uint32_t>("time", time);
    auto m = ParseNumber<std::uint32_t>("memory", memory);
    auto p = ParseNumber<std::uint8_t>("threads", threads);
    if (!t || !m || !p) return Fail((!t ? t.error() : !m ? m.error() : p.error()).message);
    auto passphrase = newPassphrase(passphraseFile);
    if (!passphrase) return Fail(passphrase.error().message);
    auto sealed = keystore::Encrypt(key->bytes(), passphrase->bytes(), {*t, *m, *p});
    if (!sealed) return Fail(sealed.error().message);
    wallet.Crypto = std::move(*sealed);
  } else {
    wallet.PrivateKey = base::EncodeHexSecret(key->bytes());
  }

  const base::SecretBuffer text = keystore::Encode(wallet);
  if (auto written = base::WriteNewFile(out, text.bytes()); !written) {
    return Fail(written.error().message);
  }
  auto printed = cli::WriteStdout(pinproof::Address(key->bytes().subspan(crypto::kEd25519SeedBytes)) + "\n");
  return printed ? kExitOk : Fail(printed.error().message);
}

}  // namespace tool
