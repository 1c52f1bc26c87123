// Argon2id (RFC 9106, version 0x13) for any salt length, including none.
//
//   crypto::argon2::Argon2id(tag, {.passes = 3, .memory = 65536, .lanes = 4},
//                            {.password = passphrase, .salt = salt});
//
// The cost, the inputs and the optional extras are three structs with named fields, so no two
// spans can change places at a call. The working memory is allocated for the caller, or the
// caller brings its own work area (see memory.hpp).
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "crypto/argon2/block.hpp"

namespace crypto::argon2 {

// The cost, in RFC 9106's terms.
struct Params {
  std::uint32_t passes = 0;  // t, at least 1
  std::uint32_t memory = 0;  // m in KiB (1 KiB blocks), as hashed into H0; see WorkBlocks
  std::uint32_t lanes = 0;   // p, 1 to 2^24 - 1
};

struct Inputs {
  std::span<const std::uint8_t> password;  // P
  std::span<const std::uint8_t> salt;      // S, any length including none
};

// Rarely used: a secret key (a pepper) and associated data, both hashed into H0.
struct Extras {
  std::span<const std::uint8_t> secret;          // K
  std::span<const std::uint8_t> associatedData;  // X
};

// m', the blocks a derivation works in: memory rounded down to a multiple of 4 * lanes and
// raised to 8 * lanes when below, so a memory of 0 works. H0 hashes memory unchanged.
std::uint32_t WorkBlocks(const Params& params);

// Derives tag.size() bytes into `tag`: any length from 4 bytes to 4 GiB - 1, as RFC 9106
// allows. Lanes run on parallel threads. Fails (never aborts) for zero passes or lanes, a
// tag shorter than 4 bytes, inputs of 4 GiB or more, more memory than the machine has, or
// when allocation fails; the tag is zeroed then. The working memory is wiped before it goes
// back to the system.
base::Result<void> Argon2id(std::span<std::uint8_t> tag, const Params& params,
                            const Inputs& inputs, const Extras& extras = {});

// The same in a caller-owned work area of at least WorkBlocks(params) blocks, whose content
// on entry does not matter: repeated derivations allocate once, and the caller picks the
// memory. The area holds passphrase-derived blocks afterwards; a WorkArea wipes them when
// it is released, any other area is the caller's to wipe. Fails as above, except for the
// memory checks, and when the area is too small.
base::Result<void> Argon2id(std::span<std::uint8_t> tag, std::span<Block> workArea,
                            const Params& params, const Inputs& inputs, const Extras& extras = {});

}  // namespace crypto::argon2
