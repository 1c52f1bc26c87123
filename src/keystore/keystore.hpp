// The wallet keystore: a JSON file holding one Ed25519 key pair, the private key either in
// the clear or encrypted under a passphrase (Argon2id, then AES-256-GCM).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"
#include "json/record.hpp"

namespace keystore {

// ---- Limits ------------------------------------------------------------------------------
inline constexpr std::size_t kMaxKeystoreBytes = 1 << 20;  // a wallet file's size limit: 1 MiB

// ---- Format ------------------------------------------------------------------------------
inline constexpr std::int64_t kKeyTypeEd25519 = 0;

struct KDFParams {
  std::uint32_t Time = 0;     // "time": passes
  std::uint32_t Memory = 0;   // "memory": KiB
  std::uint8_t Threads = 0;   // "threads": lanes
  std::string Salt;           // "salt": hex
};

struct CryptoData {
  std::string Cipher;      // "cipher": carried, not consulted
  std::string KDF;         // "kdf": carried, not consulted
  keystore::KDFParams KDFParams;  // "kdf_params"
  std::string Nonce;       // "nonce": hex, 12 bytes
  std::string Ciphertext;  // "ciphertext": hex, encrypted key followed by the 16-byte tag
};

// Move-only: the clear private key text lives in storage that wipes itself.
struct Keystore {
  std::int64_t Version = 0;           // "version": any non-zero value
  std::int64_t KeyType = 0;           // "key_type": 0 is Ed25519
  std::optional<CryptoData> Crypto;   // "crypto": absent means the key is in the clear
  base::SecretBuffer PrivateKey;      // "private_key": hex, used only without Crypto
  std::string PublicKey;              // "public_key": hex
  std::string HolderID;               // "holder_id": carried, not used
  std::string Hint;                   // "hint": carried, not used

  // The 64-byte key (seed, then public key) for an Ed25519 wallet. The passphrase is used
  // only when the key is encrypted.
  base::Result<base::SecretBuffer> GetPrivateKey(std::span<const std::uint8_t> passphrase) const;
};

// The file's schema: one list of fields reads and writes each record.
json::Fields KDFParamsFields(KDFParams& params);
json::Fields CryptoFields(CryptoData& crypto);
json::Fields KeystoreFields(Keystore& keystore);

// Reads the file (at most kMaxKeystoreBytes) and loads the wallet from its text.
base::Result<Keystore> LoadFromFile(const std::string& path);

// Loads a wallet from the text of a file already read: one JSON value with whitespace around
// it, unknown keys ignored, then the structure checked. `path` only names the file in messages.
base::Result<Keystore> LoadFromText(const std::string& path, std::string_view text);

// The keystore as JSON text (two-space indented, final line feed); empty optional fields
// are left out. The text may hold the clear key, so it wipes itself.
base::SecretBuffer Encode(const Keystore& keystore);

// Writing wallets (used by the companion tool, never by the signer).
struct EncryptionSettings {
  std::uint32_t Time = 3;
  std::uint32_t Memory = 64 * 1024;  // KiB
  std::uint8_t Threads = 4;
};

// How a new wallet's key is sealed: under this passphrase, with these settings.
struct Sealing {
  std::span<const std::uint8_t> Passphrase;
  EncryptionSettings Settings;
};

// A new Ed25519 wallet (version 1): the key pair from `seed` (32 bytes), or from a random
// seed when `seed` is empty; the key sealed when `sealing` is given, else in the clear.
base::Result<Keystore> MakeWallet(std::span<const std::uint8_t> seed,
                                  const std::optional<Sealing>& sealing);

}  // namespace keystore
