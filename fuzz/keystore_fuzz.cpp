// The keystore text reader. Whatever parses writes back (Encode) to text that parses to the
// same fields and writes the same again. A key that unlocks is the wallet's own: for an
// Ed25519 wallet it signs what its stored public key verifies. Encrypted wallets are unlocked
// only when their Argon2id cost is tiny (the seeds use 1 pass over 64 KiB): the file names the
// cost, and a fuzzed one can legitimately take minutes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/hex.hpp"
#include "check.hpp"
#include "crypto/ed25519.hpp"
#include "crypto_ready.hpp"
#include "keystore/internal.hpp"
#include "same_wallet.hpp"

namespace {

using fuzz::Check;

// The passphrase the encrypted seed wallets were written with.
constexpr std::string_view kPassphrase = "fuzz passphrase";

constexpr std::uint32_t kMaxPasses = 2;
constexpr std::uint32_t kMaxMemoryKiB = 256;
constexpr std::uint8_t kMaxLanes = 4;

bool cheapToUnlock(const keystore::Keystore& k) {
  if (!k.Crypto) return true;
  const keystore::KDFParams& p = k.Crypto->KDFParams;
  return p.Time <= kMaxPasses && p.Memory <= kMaxMemoryKiB && p.Threads <= kMaxLanes;
}

void checkUnlocked(const keystore::Keystore& k, const base::SecretBuffer& key) {
  if (!k.Crypto) {
    const auto stored = base::DecodeHex(k.PrivateKey.view());
    Check(stored && stored->size() == key.size() &&
              std::memcmp(stored->data(), key.data(), key.size()) == 0,
          "a clear wallet's key is its private_key hex");
  }
  if (k.KeyType != keystore::kKeyTypeEd25519) return;
  Check(key.size() == crypto::kEd25519KeyBytes, "an Ed25519 key has 64 bytes");
  const auto publicKey = base::DecodeHex(k.PublicKey);
  Check(publicKey && publicKey->size() == crypto::kEd25519PublicKeyBytes,
        "an unlocked Ed25519 wallet has a 32-byte public key");
  constexpr std::string_view kMessage = "fuzz";
  const std::span<const std::uint8_t> message(
      reinterpret_cast<const std::uint8_t*>(kMessage.data()), kMessage.size());
  const auto signature =
      crypto::Ed25519Sign(key.bytes().first<crypto::kEd25519KeyBytes>(), message);
  Check(signature.has_value(), "an unlocked key signs");
  Check(crypto::Ed25519Verify(std::span(*publicKey).first<crypto::kEd25519PublicKeyBytes>(),
                              message, *signature),
        "the stored public key verifies what the unlocked key signs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InitCrypto();
  const auto parsed = keystore::parse({reinterpret_cast<const char*>(data), size});
  if (!parsed) return 0;
  Check(!parsed->Crypto ||
            keystore::MayHoldSealedKey({reinterpret_cast<const char*>(data), size}),
        "a text that parses with a crypto record may hold a sealed key");

  const base::SecretBuffer encoded = keystore::Encode(*parsed);
  const auto reparsed = keystore::parse(encoded.view());
  Check(reparsed && test_support::sameWallet(*parsed, *reparsed),
        "an encoded keystore parses to the same fields");
  Check(keystore::Encode(*reparsed).view() == encoded.view(),
        "encoding a re-parsed keystore gives the same text");

  (void)keystore::validate(*parsed);
  if (!cheapToUnlock(*parsed)) return 0;
  const auto key = parsed->GetPrivateKey(
      {reinterpret_cast<const std::uint8_t*>(kPassphrase.data()), kPassphrase.size()});
  if (key) checkUnlocked(*parsed, *key);
  return 0;
}
