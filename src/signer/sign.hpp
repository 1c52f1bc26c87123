// The signing run: strict challenge, wallet, address, validation, unlock, signature, proof.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/instant.hpp"
#include "base/secret_buffer.hpp"

namespace signer {

// Returns the passphrase; `sign` wipes it as soon as the key is recovered.
using PassphraseReader = std::function<base::Result<base::SecretBuffer>()>;

// Where a run writes, what time it is, and how the process is confined once both files
// are read and before either is decoded: the real streams, clock and sandbox in the
// program, anything a test likes in tests. A failure to confine ends the run.
struct Environment {
  std::function<base::Result<void>(std::string_view)> writeProof;
  std::function<void(std::string_view)> writeNotice;
  std::function<base::Instant()> now;
  std::function<base::Result<void>()> confine;
};

// The console prompt that main hands to sign: "Local wallet passphrase: " on the terminal.
base::Result<base::SecretBuffer> promptPassphrase();

// On success exactly one proof line has been written; a failure before the final write
// leaves the proof stream untouched.
base::Result<void> sign(const std::string& walletPath, const std::string& challengePath,
                        const PassphraseReader& readPassphrase, const Environment& env);

}  // namespace signer
