// The wallet keystore: a JSON file holding one Ed25519 key pair, the private key either in
// the clear or encrypted under a passphrase (Argon2id, then AES-256-GCM).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"
#include "crypto/argon2/memory.hpp"
#include "crypto/argon2/memory_room.hpp"
#include "json/record.hpp"

namespace keystore {

// ---- Limits ------------------------------------------------------------------------------
inline constexpr std::size_t kMaxKeystoreBytes = 1 << 20;  // a wallet file's size limit: 1 MiB

// What unlocking a wallet may cost, checked when it is loaded, before its passphrase is
// asked for, so that a wallet which could never open is refused before anyone types:
// - its Argon2id memory is at most the machine's physical memory (more could only fail, or
//   swap for hours, after the holder typed);
// - its passes times that memory is at most 64 GiB-passes: about 85 times a 256 MiB, 3-pass
//   wallet (a second's work), so about a minute at the limit, far past what a holder makes,
//   while the file's 32-bit "time" could otherwise ask for days.
inline constexpr std::uint64_t kMaxKDFPassKiB = std::uint64_t{64} << 20;  // KiB x passes
inline constexpr const char* kMaxKDFPassText = "64 GiB x passes";
// - its memory, with this much to spare, fits in the room the system leaves the process
//   (crypto/argon2/memory_room.hpp), so that the kernel's out-of-memory killer never ends a
//   run at the prompt, with echo off. The rest of an unlocking run (the program, its heap
//   and pinned secret pages, the threads' stacks as far as they are used) is measured at
//   under 3 MiB resident beside its area, and a passphrase line of a megabyte adds a few
//   MiB as it grows: 32 MiB is several times that, and an eighth of a usual 256 MiB wallet.
//   A thread whose stack finds no room under an address-space limit is done without: the
//   lanes share the threads there are.
inline constexpr std::uint64_t kUnlockSpareKiB = 32 * 1024;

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
  // The same, deriving in the work area PrepareUnlock made ready for this wallet.
  base::Result<base::SecretBuffer> GetPrivateKey(std::span<const std::uint8_t> passphrase,
                                                 crypto::argon2::PreparedWorkArea& workArea) const;
};

// Whether unlocking with these parameters stays within the limits above and can run at all
// (at least one pass and one lane); the message names the limit. A `physicalMemoryBytes`
// of 0 means the system does not say, and leaves memory unchecked.
base::Result<void> CheckUnlockCost(const KDFParams& kdf, std::uint64_t physicalMemoryBytes);
base::Result<void> CheckUnlockCost(const KDFParams& kdf);  // against this machine

// Whether the unlock's work area, with kUnlockSpareKiB to spare, fits in `room`; the
// message names the bound and its figure.
base::Result<void> CheckUnlockFits(const KDFParams& kdf, const crypto::argon2::MemoryRoom& room);

// Checks the unlock's cost and that it fits in `room` (measured now when not given), then
// plans its Argon2id work area, pinned only where it fits in what may be pinned. Nothing is
// mapped or touched until the area's Begin (the prompt is about to read) or Ready (the
// derivation starts). Nothing is planned for a wallet with its key in the clear.
base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(
    const KDFParams& kdf, const crypto::argon2::MemoryRoom& room);
base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(const KDFParams& kdf);
base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(
    const Keystore& keystore, const crypto::argon2::MemoryRoom& room);
base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(const Keystore& keystore);

// The file's schema: one list of fields reads and writes each record.
json::Fields KDFParamsFields(KDFParams& params);
json::Fields CryptoFields(CryptoData& crypto);
json::Fields KeystoreFields(Keystore& keystore);

// Reads the file (at most kMaxKeystoreBytes) and loads the wallet from its text.
base::Result<Keystore> LoadFromFile(const std::string& path);

// Loads a wallet from the text of a file already read: one JSON value with whitespace around
// it, unknown keys ignored, then the structure checked. `path` only names the file in messages.
base::Result<Keystore> LoadFromText(const std::string& path, std::string_view text);

// Whether the text may hold a sealed key, judged from its bytes without decoding them, so
// that it can be asked before the decoder runs confined: true for every text LoadFromText
// reads as a wallet with a "crypto" record, and for some others.
bool MayHoldSealedKey(std::string_view text);

// The keystore as JSON text (two-space indented, final line feed); empty optional fields
// are left out. The text may hold the clear key, so it wipes itself.
base::SecretBuffer Encode(const Keystore& keystore);

// Writing wallets (used by the companion tool, never by the signer).
struct EncryptionSettings {
  std::uint32_t Time = 3;
  std::uint32_t Memory = 64 * 1024;  // KiB
  std::uint8_t Threads = 4;
};

// How a new wallet's key is sealed: under this passphrase, with these settings, deriving in
// `WorkArea` when one was prepared (PrepareUnlock of the settings' KDFParamsOf).
struct Sealing {
  std::span<const std::uint8_t> Passphrase;
  EncryptionSettings Settings;
  crypto::argon2::PreparedWorkArea* WorkArea = nullptr;
};

// The wallet's KDF record for these settings, without its salt.
KDFParams KDFParamsOf(const EncryptionSettings& settings);

// A new Ed25519 wallet (version 1): the key pair from `seed` (32 bytes), or from a random
// seed when `seed` is empty; the key sealed when `sealing` is given, else in the clear.
base::Result<Keystore> MakeWallet(std::span<const std::uint8_t> seed,
                                  const std::optional<Sealing>& sealing);

}  // namespace keystore
