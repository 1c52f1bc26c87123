// Argon2id (RFC 9106, version 0x13): the parameter checks, H0, the first and last blocks,
// and the entry points.
// Written here because no packaged library takes the wallet's parameters (empty salts,
// memory below 8 KiB per lane) while refusing zero passes.
#include "crypto/argon2/argon2id.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include "base/secret_memory.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"

namespace crypto::argon2 {
namespace {

// Blocks go through BLAKE2b as bytes and through G as native 64-bit words; the two views
// agree on little-endian machines only.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kMaxInputBytes = UINT32_MAX;  // lengths are hashed as 32-bit values
constexpr std::uint64_t kKiB = 1024;

std::span<std::uint8_t> bytesOf(Block& block) {
  return {reinterpret_cast<std::uint8_t*>(block.v), kBlockBytes};
}

// ---- Parameter checks --------------------------------------------------------------------

base::Result<void> checkParams(const Tuning& tuning, const Params& params, const Inputs& inputs,
                               const Extras& extras, std::size_t tagBytes) {
  if (params.passes < 1) return base::Fail("argon2id: passes must be at least 1");
  if (params.lanes < 1 || params.lanes > kMaxLanes) {
    return base::Fail("argon2id: lanes must be between 1 and " + std::to_string(kMaxLanes));
  }
  if (!TagLengthSupported(tagBytes)) {
    return base::Fail("argon2id: a tag of " + std::to_string(tagBytes) +
                      " bytes is not supported (the shortest is 4)");
  }
  for (const std::size_t size : {inputs.password.size(), inputs.salt.size(), extras.secret.size(),
                                 extras.associatedData.size()}) {
    if (size > kMaxInputBytes) return base::Fail("argon2id: inputs must be shorter than 4 GiB");
  }
  if (!CpuSupports(tuning.impl)) {
    return base::Fail(std::string("argon2id: this processor cannot run the ") +
                      BlockImplName(tuning.impl) + " block function");
  }
  return {};
}

base::Result<void> checkMemory(const Geometry& geometry) {
  const std::uint64_t needed = std::uint64_t{geometry.memoryBlocks} * kBlockBytes;
  const std::uint64_t physical = PhysicalMemoryBytes();
  if (physical != 0 && needed > physical) {
    return base::Fail("argon2id: " + std::to_string(needed / kKiB) +
                      " KiB of working memory is more than the machine's " +
                      std::to_string(physical / kKiB) + " KiB of physical memory");
  }
  return {};
}

// ---- H0 ----------------------------------------------------------------------------------

// H0 = H^64(LE32(p) || LE32(T) || LE32(m) || LE32(t) || LE32(v) || LE32(y) ||
//           LE32(|P|) || P || LE32(|S|) || S || LE32(|K|) || K || LE32(|X|) || X)
base::Result<void> prehash(std::span<std::uint8_t, kPrehashBytes> h0, const Params& params,
                           std::size_t tagBytes, const Inputs& inputs, const Extras& extras) {
  std::uint8_t fields[6][4];
  StoreLe32(fields[0], params.lanes);
  StoreLe32(fields[1], static_cast<std::uint32_t>(tagBytes));
  StoreLe32(fields[2], params.memory);  // as given, not the rounded m'
  StoreLe32(fields[3], params.passes);
  StoreLe32(fields[4], kVersion);
  StoreLe32(fields[5], kTypeArgon2id);
  std::uint8_t lengths[4][4];
  StoreLe32(lengths[0], static_cast<std::uint32_t>(inputs.password.size()));
  StoreLe32(lengths[1], static_cast<std::uint32_t>(inputs.salt.size()));
  StoreLe32(lengths[2], static_cast<std::uint32_t>(extras.secret.size()));
  StoreLe32(lengths[3], static_cast<std::uint32_t>(extras.associatedData.size()));
  return Blake2b(h0, {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], lengths[0],
                      inputs.password, lengths[1], inputs.salt, lengths[2], extras.secret,
                      lengths[3], extras.associatedData});
}

// Wipes a secret on every way out of a scope.
struct WipeOnExit {
  void* data;
  std::size_t size;
  ~WipeOnExit() { base::Wipe(data, size); }
};

// ---- The first blocks, the passes, the tag -----------------------------------------------

// The derivation proper, into blocks (m' of them) with the parameters already checked.
base::Result<void> derive(const Tuning& tuning, const Geometry& geometry, const Params& params,
                          const Inputs& inputs, const Extras& extras, std::span<Block> blocks,
                          std::span<std::uint8_t> tag) {
  {
    std::uint8_t h0[kPrehashBytes];
    const WipeOnExit wipeH0{h0, sizeof(h0)};
    if (auto hashed = prehash(h0, params, tag.size(), inputs, extras); !hashed) {
      return hashed;
    }
    // B[l][0] = H'^1024(H0 || LE32(0) || LE32(l)), B[l][1] = H'^1024(H0 || LE32(1) || LE32(l)).
    for (std::uint32_t lane = 0; lane < geometry.lanes; ++lane) {
      for (std::uint32_t column = 0; column < 2; ++column) {
        std::uint8_t position[2][4];
        StoreLe32(position[0], column);
        StoreLe32(position[1], lane);
        Block& block = blocks[std::size_t{lane} * geometry.laneLength + column];
        if (auto hashed = Blake2bLong(bytesOf(block), {h0, position[0], position[1]}); !hashed) {
          return hashed;
        }
      }
    }
  }
  if (auto filled = FillMemory(geometry, blocks, tuning.impl, tuning.maxThreads);
      !filled) {
    return filled;
  }

  // C = the xor of each lane's last block; the tag is H'^T(C).
  Block last = blocks[geometry.laneLength - 1];
  const WipeOnExit wipeLast{&last, sizeof(last)};
  for (std::uint32_t lane = 1; lane < geometry.lanes; ++lane) {
    const Block& block = blocks[std::size_t{lane} * geometry.laneLength + geometry.laneLength - 1];
    for (std::size_t i = 0; i < kBlockWords; ++i) last.v[i] ^= block.v[i];
  }
  return Blake2bLong(tag, {bytesOf(last)});
}

// ---- Entry point helpers -----------------------------------------------------------------

// The checks every derivation starts with, then the shape of its memory.
base::Result<Geometry> checkedGeometry(const Tuning& tuning, const Params& params,
                                       const Inputs& inputs, const Extras& extras,
                                       std::size_t tagBytes) {
  if (auto valid = checkParams(tuning, params, inputs, extras, tagBytes); !valid) {
    return std::unexpected(valid.error());
  }
  return MakeGeometry(params);
}

// Runs a derivation so that a failure, out of memory included, leaves the tag zeroed.
template <typename Derivation>
base::Result<void> zeroTagOnFailure(std::span<std::uint8_t> tag, Derivation&& derivation) {
  base::Result<void> status;
  try {
    status = derivation();
  } catch (const std::bad_alloc&) {
    status = base::Fail("argon2id: out of memory");
  }
  if (!status) base::Wipe(tag.data(), tag.size());
  return status;
}

}  // namespace

// ---- Geometry and tuning -----------------------------------------------------------------

Geometry MakeGeometry(const Params& params) {
  Geometry geometry;
  geometry.passes = params.passes;
  geometry.lanes = params.lanes;
  if (params.lanes == 0) return geometry;
  const std::uint64_t quarter = std::uint64_t{kSyncPoints} * params.lanes;
  const std::uint64_t blocks = std::max(params.memory / quarter * quarter, 2 * quarter);
  geometry.memoryBlocks = static_cast<std::uint32_t>(blocks);
  geometry.laneLength = static_cast<std::uint32_t>(blocks / params.lanes);
  geometry.segmentLength = geometry.laneLength / kSyncPoints;
  return geometry;
}

BlockImpl FastestBlockImpl() {
  for (const BlockImpl impl : {BlockImpl::Avx512, BlockImpl::Avx2}) {
    if (CpuSupports(impl)) return impl;
  }
  return BlockImpl::Portable;
}

const char* BlockImplName(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::Portable:
      return "portable";
    case BlockImpl::Avx2:
      return "AVX2";
    case BlockImpl::Avx512:
      return "AVX-512";
  }
  return "unknown";
}

std::uint32_t WorkBlocks(const Params& params) { return MakeGeometry(params).memoryBlocks; }

Tuning DefaultTuning() {
  return {FastestBlockImpl(), std::max(1u, std::thread::hardware_concurrency())};
}

// ---- Entry points ------------------------------------------------------------------------

base::Result<void> Argon2idWith(const Tuning& tuning, std::span<std::uint8_t> tag,
                                std::span<Block> workArea, const Params& params,
                                const Inputs& inputs, const Extras& extras) {
  return zeroTagOnFailure(tag, [&]() -> base::Result<void> {
    const auto geometry = checkedGeometry(tuning, params, inputs, extras, tag.size());
    if (!geometry) return std::unexpected(geometry.error());
    if (workArea.size() < geometry->memoryBlocks) {
      return base::Fail("argon2id: a work area of " + std::to_string(workArea.size()) +
                        " blocks is too small; these parameters need " +
                        std::to_string(geometry->memoryBlocks));
    }
    return derive(tuning, *geometry, params, inputs, extras,
                  workArea.first(geometry->memoryBlocks), tag);
  });
}

base::Result<void> Argon2id(std::span<std::uint8_t> tag, std::span<Block> workArea,
                            const Params& params, const Inputs& inputs, const Extras& extras) {
  return Argon2idWith(DefaultTuning(), tag, workArea, params, inputs, extras);
}

base::Result<void> Argon2id(std::span<std::uint8_t> tag, const Params& params,
                            const Inputs& inputs, const Extras& extras) {
  const Tuning tuning = DefaultTuning();
  return zeroTagOnFailure(tag, [&]() -> base::Result<void> {
    const auto geometry = checkedGeometry(tuning, params, inputs, extras, tag.size());
    if (!geometry) return std::unexpected(geometry.error());
    if (auto fits = checkMemory(*geometry); !fits) return fits;
    // Released, and so wiped, before the tag is returned.
    const auto workArea = WorkArea::Allocate(geometry->memoryBlocks);
    if (!workArea) return std::unexpected(workArea.error());
    return derive(tuning, *geometry, params, inputs, extras, workArea->blocks(), tag);
  });
}

}  // namespace crypto::argon2
