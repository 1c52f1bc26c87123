// The wallet file's KDF record in Argon2's own terms: the one place where the record's
// names (time, memory, threads) turn into passes, memory and lanes.
#pragma once

#include "crypto/argon2/argon2id.hpp"
#include "keystore/keystore.hpp"

namespace keystore {

inline crypto::argon2::Params Argon2ParamsOf(const KDFParams& kdf) {
  return {.passes = kdf.Time, .memory = kdf.Memory, .lanes = kdf.Threads};
}

}  // namespace keystore
