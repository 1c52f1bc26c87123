#include "sign.hpp"

#include "base/file.hpp"
#include "base/hex.hpp"
#include "crypto/ed25519.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace signer {
namespace {

constexpr std::size_t kMaxChallengeBytes = 4096;

constexpr const char* kNotSmallChallenge = "expected a small local PIN challenge file";
constexpr const char* kInvalidChallengeJson = "invalid PIN challenge JSON";
constexpr const char* kNotAWallet = "expected a Quenara Ed25519 wallet file";
constexpr const char* kInvalidPublicKey = "invalid wallet public key";
constexpr const char* kCannotUnlock = "could not unlock the matching wallet";

std::string notice(std::string_view address) {
  return "KELVARO Quenara PPLNS \xC2\xB7 first payout PIN for " + std::string(address) + "\n";
}

// Opens the challenge without waiting on a named pipe and reads one byte past the limit at
// most, so a file that grows after the size check still cannot get past it. A read that
// fails once the file passed the checks is a challenge that cannot be decoded.
base::Result<std::string> readChallenge(const std::string& path) {
  auto file = base::InputFile::OpenNoWait(path);
  if (!file) return std::unexpected(file.error());
  const auto info = file->Info();
  if (!info || !info->regular || info->size > kMaxChallengeBytes) {
    return base::Fail(kNotSmallChallenge);
  }
  auto text = file->ReadUpTo(kMaxChallengeBytes + 1);
  if (!text) return base::Fail(kInvalidChallengeJson);
  if (text->size() > kMaxChallengeBytes) return base::Fail(kNotSmallChallenge);
  return text;
}

}  // namespace

base::Result<void> sign(const std::string& walletPath, const std::string& challengePath,
                        const PassphraseReader& readPassphrase, const Environment& env) {
  auto challengeText = readChallenge(challengePath);
  if (!challengeText) return std::unexpected(challengeText.error());
  // Both files are read before anything in them is decoded, so that the decoders run
  // confined, with nothing left to open. The wallet's read result, an error included,
  // waits for the step that loads the wallet: a bad challenge is still reported first.
  auto walletText = keystore::ReadFromFile(walletPath);
  if (auto confined = env.confine(); !confined) return confined;

  auto challenge = pinproof::DecodeChallenge(*challengeText);
  if (!challenge) return base::Fail(kInvalidChallengeJson);

  if (!walletText) return base::Fail(kNotAWallet);
  auto wallet = keystore::LoadFromText(walletPath, walletText->view());
  walletText->clear();
  if (!wallet || wallet->KeyType != keystore::kKeyTypeEd25519) return base::Fail(kNotAWallet);

  const auto publicKey = base::DecodeHex(wallet->PublicKey);
  if (!publicKey || publicKey->size() != crypto::kEd25519PublicKeyBytes) {
    return base::Fail(kInvalidPublicKey);
  }
  const std::string address = pinproof::Address(*publicKey);
  if (auto valid = challenge->Validate(address, env.now()); !valid) return valid;

  env.writeNotice(notice(address));

  base::SecretBuffer passphrase;
  if (wallet->Crypto) {
    auto typed = readPassphrase();
    if (!typed) return std::unexpected(typed.error());
    passphrase = std::move(*typed);
  }
  auto key = wallet->GetPrivateKey(passphrase.bytes());
  passphrase.clear();
  if (!key || key->size() != crypto::kEd25519KeyBytes) return base::Fail(kCannotUnlock);

  // The passphrase may have taken long enough for the challenge to lapse.
  if (auto valid = challenge->Validate(address, env.now()); !valid) return valid;

  const std::span<const std::uint8_t> message(
      reinterpret_cast<const std::uint8_t*>(challenge->Message.data()), challenge->Message.size());
  auto signature = crypto::Ed25519Sign(key->bytes().first<crypto::kEd25519KeyBytes>(), message);
  key->clear();  // not needed for writing the proof
  if (!signature) return std::unexpected(signature.error());

  return env.writeProof(
      pinproof::ProofLine({base::EncodeHex(*publicKey), base::EncodeHex(*signature)}));
}

}  // namespace signer
