/*
 * Loads wallets from JSON and hands out the private key they hold. Loading parses the text through
 * the field lists and then checks only the structure, with each failure wrapped in a message
 * naming the file. GetPrivateKey later decrypts or decodes the key and, for Ed25519, has it
 * checked against the stored public key before returning it. The field lists hold pointers into
 * the record they are given, so that record must stay in place while a list is in use.
 */
#include "keystore/keystore.hpp"

#include <cstring>

#include "base/file.hpp"
#include "base/hex.hpp"
#include "crypto/ed25519.hpp"
#include "keystore/internal.hpp"

namespace keystore {
namespace {

// Shared by the field list and MayHoldSealedKey, so the early look at the text and the real
// decoding cannot drift apart on the key's name.
constexpr std::string_view kCryptoKey = "crypto";  // the sealed key's record

}  // namespace

json::Fields KDFParamsFields(KDFParams& p) {
  return {{"time", &p.Time}, {"memory", &p.Memory}, {"threads", &p.Threads}, {"salt", &p.Salt}};
}

json::Fields CryptoFields(CryptoData& c) {
  return {{"cipher", &c.Cipher},
          {"kdf", &c.KDF},
          {"kdf_params", json::Nested(c.KDFParams, KDFParamsFields)},
          {"nonce", &c.Nonce},
          {"ciphertext", &c.Ciphertext}};
}

// The order here is the order in the written file. With OmitWhenEmpty a clear wallet is written
// without "crypto", and a sealed one, whose PrivateKey is empty, without "private_key".
json::Fields KeystoreFields(Keystore& k) {
  using json::Presence;
  return {{"version", &k.Version},
          {"key_type", &k.KeyType},
          {kCryptoKey, json::Optional(k.Crypto, CryptoFields), Presence::OmitWhenEmpty},
          {"private_key", &k.PrivateKey, Presence::OmitWhenEmpty},
          {"public_key", &k.PublicKey},
          {"holder_id", &k.HolderID},
          {"hint", &k.Hint, Presence::OmitWhenEmpty}};
}

base::Result<Keystore> parse(std::string_view text) {
  Keystore keystore;
  // Decoding writes straight into the local record; on failure that record is dropped, so a
  // half-filled wallet is not returned.
  if (auto parsed = json::DecodeDocument(text, KeystoreFields(keystore), json::UnknownKeys::Ignore);
      !parsed) {
    return std::unexpected(parsed.error());
  }
  return keystore;
}

// The file's bytes (a clear key's text among them) stay in memory that wipes itself.
base::Result<Keystore> LoadFromFile(const std::string& path) {
  auto text = base::ReadSecretFile(path, kMaxKeystoreBytes);
  if (!text) {
    return base::Fail("can't read keystore file '" + path + "': " + text.error().message);
  }
  return LoadFromText(path, text->view());
}

bool MayHoldSealedKey(std::string_view text) { return json::MayHoldKey(text, kCryptoKey); }

base::Result<Keystore> LoadFromText(const std::string& path, std::string_view text) {
  const std::string quoted = "'" + path + "'";
  auto keystore = parse(text);
  if (!keystore) {
    return base::Fail("can't parse keystore file " + quoted + ": " + keystore.error().message);
  }
  if (auto valid = validate(*keystore); !valid) {
    return base::Fail("invalid keystore file " + quoted + ": " + valid.error().message);
  }
  return keystore;
}

// Only the structure is checked when loading: hex syntax, key lengths and the key type are
// looked at when the key is used.
base::Result<void> validate(const Keystore& keystore) {
  if (keystore.Version == 0) return base::Fail("missing version field");
  // Either form of key counts. A file with neither is reported as missing private_key even if its
  // public_key is missing too, because the public key is only demanded once there is a key.
  const bool hasKey = keystore.Crypto.has_value() || !keystore.PrivateKey.empty();
  if (hasKey && keystore.PublicKey.empty()) return base::Fail("missing public_key");
  if (!hasKey) return base::Fail("unencrypted keystore missing private_key");
  return {};
}

base::Result<base::SecretBuffer> Keystore::GetPrivateKey(
    std::span<const std::uint8_t> passphrase) const {
  // This area is never started, so deriveKey falls back to memory of its own.
  crypto::argon2::PreparedWorkArea none;
  return GetPrivateKey(passphrase, none);
}

base::Result<base::SecretBuffer> Keystore::GetPrivateKey(
    std::span<const std::uint8_t> passphrase, crypto::argon2::PreparedWorkArea& workArea) const {
  // The encrypted section wins when both forms are present, and private_key is then not looked at.
  // In the clear branch neither the passphrase nor the work area is touched.
  base::Result<base::SecretBuffer> key = [&]() -> base::Result<base::SecretBuffer> {
    if (Crypto) return decryptCrypto(*Crypto, passphrase, &workArea);
    // A record that was filled in by hand may not have passed validate, so the empty case is
    // answered here as well.
    if (PrivateKey.empty()) return base::Fail("unencrypted keystore has no private key");
    auto decoded = base::DecodeHexSecret(PrivateKey.view());
    if (!decoded) return base::Fail("invalid private key hex: " + decoded.error().message);
    return decoded;
  }();
  if (!key) return key;
  // The public key comparison is specific to Ed25519; for other key types the bytes are returned
  // as they were decoded or decrypted.
  if (KeyType == kKeyTypeEd25519) {
    if (auto verified = verifyED25519(key->bytes(), PublicKey); !verified) {
      return std::unexpected(verified.error());  // the key buffer wipes itself here
    }
  }
  return key;
}

// Besides comparing the stored public key with the key's public half, the seed's own
// public key must match too: a key whose halves disagree would sign, but its signatures
// could never verify.
base::Result<void> verifyED25519(std::span<const std::uint8_t> key, std::string_view publicKeyHex) {
  // Must come first: the fixed-size splits below need all 64 bytes, 32 of seed followed by 32 of
  // public key.
  if (key.size() != crypto::kEd25519KeyBytes) {
    return base::Fail("key has wrong size for ED25519: " + std::to_string(key.size()) +
                      " (expected " + std::to_string(crypto::kEd25519KeyBytes) + ")");
  }
  auto stored = base::DecodeHex(publicKeyHex);
  if (!stored) return base::Fail("invalid stored public key hex: " + stored.error().message);

  const auto mismatch = [] {
    return base::Fail("private key does not match stored public key (keystore corrupted)");
  };
  const auto publicHalf = key.subspan<crypto::kEd25519SeedBytes>();
  // The size test guards the memcmp, which reads publicHalf.size() bytes from the stored key; a
  // shorter stored key ends as a mismatch before any byte is compared.
  if (stored->size() != crypto::kEd25519PublicKeyBytes ||
      std::memcmp(stored->data(), publicHalf.data(), publicHalf.size()) != 0) {
    return mismatch();
  }
  auto derived = crypto::Ed25519PublicKeyFromSeed(key.first<crypto::kEd25519SeedBytes>());
  if (!derived) return std::unexpected(derived.error());
  // Catches a key whose second half equals the stored public key while its seed belongs to another
  // pair, which the first comparison lets through.
  if (std::memcmp(derived->data(), publicHalf.data(), publicHalf.size()) != 0) return mismatch();
  return {};
}

}  // namespace keystore

