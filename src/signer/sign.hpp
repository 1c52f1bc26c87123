// The signing run: strict challenge, wallet, address, validation, unlock, signature, proof.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "base/file.hpp"
#include "base/instant.hpp"
#include "base/secret_buffer.hpp"
#include "crypto/argon2/memory_room.hpp"

namespace signer {

// ---- Texts -------------------------------------------------------------------------------
// What the signing run itself says; the challenge's and the keystore's own messages come
// from their modules.
inline constexpr const char* kNotAWallet = "expected a Quenara Ed25519 wallet file";
inline constexpr const char* kCannotUnlock = "could not unlock the matching wallet";

// Where a signing run stopped, for a caller that acts on it: the passphrase typed did not
// unlock the matching wallet (kCannotUnlock: a wrong one, most often), or anywhere else.
enum class SignFailure { kOther, kCannotUnlock };

// A signing run's error: the message, and where the run stopped, so that a caller offers
// another try without looking at the text. Any other module's error is one of kOther.
struct SignError : base::Error {
  SignError(base::Error error, SignFailure where = SignFailure::kOther)
      : base::Error(std::move(error)), failure(where) {}
  SignFailure failure;
};

using SignResult = std::expected<void, SignError>;

// Called by the reader once it has found a terminal and is about to read: the unlock's work
// area starts being made ready then, and not at all for a run the reader refuses.
using WhenReading = std::function<void()>;
// Returns the passphrase; `sign` wipes it as soon as the key is recovered.
using PassphraseReader = std::function<base::Result<base::SecretBuffer>(const WhenReading&)>;

// What a run reads, where it writes, what time it is, and how the process is confined once
// both files are read and before either is decoded: the bounded file readers, the real
// streams, clock and sandbox in the program; bytes held in memory and anything else a test
// likes in tests and fuzzers. A failure to confine ends the run.
struct Environment {
  // The challenge file's text, or the refusal pinproof::kChallengeFile names. Each reader's
  // error says where the read stopped: a file that did not open is base::FileFailure::kOpen.
  std::function<base::FileResult<std::string>(const std::string& path)> readChallenge;
  // The wallet file's text; a failure is reported once the challenge has been decoded.
  std::function<base::FileResult<base::SecretBuffer>(const std::string& path)> readWallet;
  std::function<base::Result<void>(std::string_view)> writeProof;
  std::function<void(std::string_view)> writeNotice;
  std::function<base::Instant()> now;
  std::function<base::Result<void>()> confine;
  // The memory the process may still get, asked before confinement for a wallet that may
  // hold a sealed key.
  std::function<crypto::argon2::MemoryRoom()> measureMemory = crypto::argon2::MeasureMemoryRoom;
};

// The program's file readers. The challenge: by pinproof::kChallengeFile's rule, without
// waiting on a named pipe. The wallet: at most keystore::kMaxKeystoreBytes, into memory that
// wipes itself.
base::FileResult<std::string> ReadChallengeFile(const std::string& path);
base::FileResult<base::SecretBuffer> ReadWalletFile(const std::string& path);

// On success exactly one proof line has been written; a failure before the final write
// leaves the proof stream untouched.
SignResult sign(const std::string& walletPath, const std::string& challengePath,
                const PassphraseReader& readPassphrase, const Environment& env);

}  // namespace signer
