// Argon2id (RFC 9106, version 0x13) for any salt length, including none.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"

namespace crypto {

struct Argon2Params {
  std::uint32_t passes = 0;     // t, at least 1
  std::uint32_t memoryKiB = 0;  // m as written in the parameter block; see Argon2id
  std::uint32_t lanes = 0;      // p, 1 to 2^24 - 1
};

// Derives tag.size() bytes into `tag`: 20, 32, 48, 64 or a multiple of 16 above 64 (the
// lengths libgcrypt's BLAKE2b digests can make). The working memory is memoryKiB rounded
// down to a multiple of 4 * lanes blocks and raised to 8 * lanes when below, while H0
// hashes memoryKiB unchanged, so a memoryKiB of 0 works. Lanes run on parallel threads.
// Fails (never aborts) for zero passes or lanes, an unsupported tag length, more memory
// than the machine has, or when allocation fails; the tag is zeroed then. libgcrypt must
// be initialised first.
base::Result<void> Argon2id(const Argon2Params& params, std::span<const std::uint8_t> password,
                            std::span<const std::uint8_t> salt,
                            std::span<const std::uint8_t> secret,
                            std::span<const std::uint8_t> associatedData,
                            std::span<std::uint8_t> tag);

}  // namespace crypto
