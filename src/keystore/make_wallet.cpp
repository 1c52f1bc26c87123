// Making a new wallet: the key pair, then the record with the key sealed or in the clear.
#include <algorithm>

#include "base/hex.hpp"
#include "crypto/ed25519.hpp"
#include "crypto/random.hpp"
#include "keystore/internal.hpp"
#include "keystore/keystore.hpp"

namespace keystore {
namespace {

// The 64-byte key: the seed, then its public key.
base::Result<base::SecretBuffer> keyPair(std::span<const std::uint8_t> seed) {
  base::SecretBuffer key(crypto::kEd25519KeyBytes);
  // A view into the key buffer, so the seed is generated or copied directly into its final place
  // and no second copy is made here.
  const auto seedPart = key.bytes().first<crypto::kEd25519SeedBytes>();
  // An empty seed asks for a random one. Any other length than 32 is refused, so a full 64-byte
  // key passed by mistake is not cut down to its first half.
  if (seed.empty()) {
    crypto::RandomSecretBytes(seedPart);
  } else if (seed.size() == crypto::kEd25519SeedBytes) {
    std::ranges::copy(seed, seedPart.begin());
  } else {
    return base::Fail("an Ed25519 seed has " + std::to_string(crypto::kEd25519SeedBytes) +
                      " bytes, not " + std::to_string(seed.size()));
  }
  auto publicKey = crypto::Ed25519PublicKeyFromSeed(seedPart);
  if (!publicKey) return std::unexpected(publicKey.error());
  // The public key goes to offset 32, the layout that verifyED25519 splits again when the key is
  // used.
  std::ranges::copy(*publicKey, key.data() + crypto::kEd25519SeedBytes);
  return key;
}

}  // namespace

base::Result<Keystore> MakeWallet(std::span<const std::uint8_t> seed,
                                  const std::optional<Sealing>& sealing) {
  auto key = keyPair(seed);
  if (!key) return std::unexpected(key.error());
  Keystore wallet;
  wallet.Version = 1;
  wallet.KeyType = kKeyTypeEd25519;
  wallet.PublicKey = base::EncodeHex(key->bytes().subspan(crypto::kEd25519SeedBytes));
  // Exactly one of Crypto and PrivateKey gets filled, and PublicKey is already set, so the result
  // meets the rules validate applies on loading.
  if (sealing) {
    auto sealed =
        Encrypt(key->bytes(), sealing->Passphrase, sealing->Settings, sealing->WorkArea);
    if (!sealed) return std::unexpected(sealed.error());
    wallet.Crypto = std::move(*sealed);
  } else {
    wallet.PrivateKey = base::EncodeHexSecret(key->bytes());
  }
  return wallet;
}

}  // namespace keystore
