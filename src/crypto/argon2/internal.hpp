// Argon2id's parts as its source files, tests and benchmarks see them: the block function
// choice, BLAKE2b and H', the memory geometry and the lane filling, and the entry point with
// the block function and thread count made explicit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/error.hpp"
#include "crypto/argon2/argon2id.hpp"
#include "crypto/argon2/block.hpp"

namespace crypto::argon2 {

inline constexpr std::uint32_t kVersion = 0x13;
inline constexpr std::uint32_t kTypeArgon2id = 2;  // y
inline constexpr std::uint32_t kSyncPoints = 4;    // slices per lane
inline constexpr std::uint32_t kMaxLanes = (1u << 24) - 1;
inline constexpr std::size_t kBlake2bBytes = 64;  // the longest BLAKE2b digest
inline constexpr std::size_t kPrehashBytes = 64;  // H0

// ---- Block functions ---------------------------------------------------------------------

enum class BlockImpl { Portable, Avx2, Avx512 };

// Whether this processor and this build can run impl; the fastest that can.
bool CpuSupports(BlockImpl impl);
BlockImpl FastestBlockImpl();
BlockFunctions BlockFunctionsFor(BlockImpl impl);
const char* BlockImplName(BlockImpl impl);

// ---- BLAKE2b and H' ----------------------------------------------------------------------

inline void StoreLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// BLAKE2b with a digest of out.size() bytes (1 to 64) over the concatenated pieces.
base::Result<void> Blake2b(std::span<std::uint8_t> out,
                           std::initializer_list<std::span<const std::uint8_t>> pieces);

// H' of out.size() bytes over the concatenated pieces, for the lengths TagLengthSupported
// accepts: Argon2's tag lengths, 4 bytes to 4 GiB.
bool TagLengthSupported(std::size_t bytes);
base::Result<void> Blake2bLong(std::span<std::uint8_t> out,
                               std::initializer_list<std::span<const std::uint8_t>> pieces);

// ---- Memory matrix -----------------------------------------------------------------------

// p lanes of laneLength blocks, each lane cut into four segments (one per slice).
struct Geometry {
  std::uint32_t passes = 0;
  std::uint32_t lanes = 0;
  std::uint32_t memoryBlocks = 0;   // m'
  std::uint32_t laneLength = 0;     // m' / p
  std::uint32_t segmentLength = 0;  // m' / 4p
};

// m' = m rounded down to a multiple of 4p, raised to 8p when below.
Geometry MakeGeometry(const Params& params);

// Runs all passes over memory, whose first two blocks in each lane are already set, on up
// to maxThreads threads (fewer when threads cannot be started), with impl's block function.
base::Result<void> FillMemory(const Geometry& geometry, std::span<Block> memory, BlockImpl impl,
                              unsigned maxThreads);

// ---- Entry point -------------------------------------------------------------------------

// How a derivation runs; the tag never depends on it. Argon2id() runs DefaultTuning();
// tests and benchmarks pin both.
struct Tuning {
  BlockImpl impl = BlockImpl::Portable;
  unsigned maxThreads = 1;  // lanes are shared out among at most this many threads
};

// The fastest block function and one thread per hardware thread.
Tuning DefaultTuning();

// Argon2id() in a caller-owned work area with the given tuning; fails besides when this
// processor cannot run tuning.impl.
base::Result<void> Argon2idWith(const Tuning& tuning, std::span<std::uint8_t> tag,
                                std::span<Block> workArea, const Params& params,
                                const Inputs& inputs, const Extras& extras = {});

}  // namespace crypto::argon2
