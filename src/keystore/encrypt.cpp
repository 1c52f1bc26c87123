#include <array>

#include "base/hex.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/argon2/argon2id.hpp"
#include "crypto/random.hpp"
#include "json/write.hpp"
#include "keystore/argon2_params.hpp"
#include "keystore/keystore.hpp"

namespace keystore {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr const char* kCipherName = "aes-256-gcm";
constexpr const char* kKdfName = "argon2id";

}  // namespace

base::Result<CryptoData> Encrypt(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> passphrase,
                                 const EncryptionSettings& settings) {
  std::array<std::uint8_t, kSaltBytes> salt{};
  std::array<std::uint8_t, crypto::kGcmNonceBytes> nonce{};
  crypto::RandomBytes(salt);
  crypto::RandomBytes(nonce);

  const KDFParams kdfParams{settings.Time, settings.Memory, settings.Threads,
                            base::EncodeHex(salt)};
  base::SecretBuffer derivedKey(crypto::kAesKeyBytes);
  if (auto derived = crypto::argon2::Argon2id(derivedKey.bytes(), Argon2ParamsOf(kdfParams),
                                              {.password = passphrase, .salt = salt});
      !derived) {
    return std::unexpected(derived.error());
  }
  auto sealed = crypto::AesGcmSeal(derivedKey.bytes().first<crypto::kAesKeyBytes>(), nonce, key);
  if (!sealed) return std::unexpected(sealed.error());

  CryptoData data;
  data.Cipher = kCipherName;
  data.KDF = kKdfName;
  data.KDFParams = kdfParams;
  data.Nonce = base::EncodeHex(nonce);
  data.Ciphertext = base::EncodeHex(*sealed);
  return data;
}

std::string Encode(const Keystore& k) {
  std::string out = "{\n  \"version\": " + std::to_string(k.Version) +
                    ",\n  \"key_type\": " + std::to_string(k.KeyType);
  // Room for every field escaped at its widest (6 bytes for one), so the text never moves
  // while it grows: a move would leave a copy of a clear private key in freed memory, out of
  // reach of the caller, who wipes the returned text.
  std::size_t fields = k.PrivateKey.size() + k.PublicKey.size() + k.HolderID.size() + k.Hint.size();
  if (k.Crypto) {
    fields += k.Crypto->Cipher.size() + k.Crypto->KDF.size() + k.Crypto->KDFParams.Salt.size() +
              k.Crypto->Nonce.size() + k.Crypto->Ciphertext.size();
  }
  out.reserve(out.size() + 6 * fields + 512);
  const auto text = [&out](std::string_view indent, std::string_view key, std::string_view value) {
    out.append(",\n").append(indent);
    json::AppendString(out, key);
    out.append(": ");
    json::AppendString(out, value);
  };
  if (k.Crypto) {
    const CryptoData& c = *k.Crypto;
    const KDFParams& p = c.KDFParams;
    out += ",\n  \"crypto\": {\n    \"cipher\": ";
    json::AppendString(out, c.Cipher);
    text("    ", "kdf", c.KDF);
    out += ",\n    \"kdf_params\": {\n      \"time\": " + std::to_string(p.Time) +
           ",\n      \"memory\": " + std::to_string(p.Memory) +
           ",\n      \"threads\": " + std::to_string(p.Threads);
    text("      ", "salt", p.Salt);
    out += "\n    }";
    text("    ", "nonce", c.Nonce);
    text("    ", "ciphertext", c.Ciphertext);
    out += "\n  }";
  }
  if (!k.PrivateKey.empty()) text("  ", "private_key", k.PrivateKey);
  text("  ", "public_key", k.PublicKey);
  text("  ", "holder_id", k.HolderID);
  if (!k.Hint.empty()) text("  ", "hint", k.Hint);
  out += "\n}\n";
  return out;
}

}  // namespace keystore
