// Argon2id (RFC 9106, version 0x13): the parameter checks, H0, the first and last blocks.
// Written here because no packaged library takes the wallet's parameters (empty salts,
// memory below 8 KiB per lane) while refusing zero passes.
#include "crypto/argon2/argon2id.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include "base/wipe.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"

namespace crypto {
namespace argon2 {
namespace {

// Blocks go through BLAKE2b as bytes and through G as native 64-bit words; the two views
// agree on little-endian machines only.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kMaxInputBytes = UINT32_MAX;  // lengths are hashed as 32-bit values
constexpr std::uint64_t kKiB = 1024;

std::span<std::uint8_t> bytesOf(Block& block) {
  return {reinterpret_cast<std::uint8_t*>(block.v), kBlockBytes};
}

base::Result<void> checkParams(const Tuning& tuning, const Argon2Params& params,
                               std::initializer_list<std::size_t> inputSizes,
                               std::size_t tagBytes) {
  if (params.passes < 1) return base::Fail("argon2id: passes must be at least 1");
  if (params.lanes < 1 || params.lanes > kMaxLanes) {
    return base::Fail("argon2id: lanes must be between 1 and " + std::to_string(kMaxLanes));
  }
  if (!TagLengthSupported(tagBytes)) {
    return base::Fail("argon2id: a tag of " + std::to_string(tagBytes) +
                      " bytes is not supported (20, 32, 48, 64 or a multiple of 16 above 64)");
  }
  for (const std::size_t size : inputSizes) {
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

// H0 = H^64(LE32(p) || LE32(T) || LE32(m) || LE32(t) || LE32(v) || LE32(y) ||
//           LE32(|P|) || P || LE32(|S|) || S || LE32(|K|) || K || LE32(|X|) || X)
base::Result<void> prehash(std::span<std::uint8_t, kPrehashBytes> h0, const Argon2Params& params,
                           std::size_t tagBytes, std::span<const std::uint8_t> password,
                           std::span<const std::uint8_t> salt, std::span<const std::uint8_t> secret,
                           std::span<const std::uint8_t> associatedData) {
  std::uint8_t fields[6][4];
  StoreLe32(fields[0], params.lanes);
  StoreLe32(fields[1], static_cast<std::uint32_t>(tagBytes));
  StoreLe32(fields[2], params.memoryKiB);  // as given, not the rounded m'
  StoreLe32(fields[3], params.passes);
  StoreLe32(fields[4], kVersion);
  StoreLe32(fields[5], kTypeArgon2id);
  std::uint8_t lengths[4][4];
  StoreLe32(lengths[0], static_cast<std::uint32_t>(password.size()));
  StoreLe32(lengths[1], static_cast<std::uint32_t>(salt.size()));
  StoreLe32(lengths[2], static_cast<std::uint32_t>(secret.size()));
  StoreLe32(lengths[3], static_cast<std::uint32_t>(associatedData.size()));
  return Blake2b(h0, {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], lengths[0],
                      password, lengths[1], salt, lengths[2], secret, lengths[3], associatedData});
}

// Wipes a secret on every way out of a scope.
struct WipeOnExit {
  void* data;
  std::size_t size;
  ~WipeOnExit() { base::Wipe(data, size); }
};

base::Result<void> derive(const Tuning& tuning, const Argon2Params& params,
                          std::span<const std::uint8_t> password,
                          std::span<const std::uint8_t> salt, std::span<const std::uint8_t> secret,
                          std::span<const std::uint8_t> associatedData,
                          std::span<std::uint8_t> tag) {
  const Geometry geometry = MakeGeometry(params);
  if (auto fits = checkMemory(geometry); !fits) return fits;
  auto memory = WorkingMemory::Allocate(std::size_t{geometry.memoryBlocks} * kBlockBytes);
  if (!memory) return std::unexpected(memory.error());
  const std::span<Block> blocks(static_cast<Block*>(memory->data()), geometry.memoryBlocks);

  {
    std::uint8_t h0[kPrehashBytes];
    const WipeOnExit wipeH0{h0, sizeof(h0)};
    if (auto hashed = prehash(h0, params, tag.size(), password, salt, secret, associatedData);
        !hashed) {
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
  if (auto filled = FillMemory(geometry, blocks, FillBlockFor(tuning.impl), tuning.maxThreads);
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

}  // namespace

Geometry MakeGeometry(const Argon2Params& params) {
  Geometry geometry;
  geometry.passes = params.passes;
  geometry.lanes = params.lanes;
  if (params.lanes == 0) return geometry;
  const std::uint64_t quarter = std::uint64_t{kSyncPoints} * params.lanes;
  const std::uint64_t blocks = std::max(params.memoryKiB / quarter * quarter, 2 * quarter);
  geometry.memoryBlocks = static_cast<std::uint32_t>(blocks);
  geometry.laneLength = static_cast<std::uint32_t>(blocks / params.lanes);
  geometry.segmentLength = geometry.laneLength / kSyncPoints;
  return geometry;
}

BlockImpl FastestBlockImpl() {
  for (const BlockImpl impl : {BlockImpl::kAvx512, BlockImpl::kAvx2}) {
    if (CpuSupports(impl)) return impl;
  }
  return BlockImpl::kPortable;
}

const char* BlockImplName(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::kPortable:
      return "portable";
    case BlockImpl::kAvx2:
      return "AVX2";
    case BlockImpl::kAvx512:
      return "AVX-512";
  }
  return "unknown";
}

base::Result<void> Argon2idWith(const Tuning& tuning, const Argon2Params& params,
                                std::span<const std::uint8_t> password,
                                std::span<const std::uint8_t> salt,
                                std::span<const std::uint8_t> secret,
                                std::span<const std::uint8_t> associatedData,
                                std::span<std::uint8_t> tag) {
  auto status =
      checkParams(tuning, params,
                  {password.size(), salt.size(), secret.size(), associatedData.size()}, tag.size());
  if (status) {
    try {
      status = derive(tuning, params, password, salt, secret, associatedData, tag);
    } catch (const std::bad_alloc&) {
      status = base::Fail("argon2id: out of memory");
    }
  }
  if (!status) base::Wipe(tag.data(), tag.size());
  return status;
}

}  // namespace argon2

base::Result<void> Argon2id(const Argon2Params& params, std::span<const std::uint8_t> password,
                            std::span<const std::uint8_t> salt,
                            std::span<const std::uint8_t> secret,
                            std::span<const std::uint8_t> associatedData,
                            std::span<std::uint8_t> tag) {
  const argon2::Tuning tuning{argon2::FastestBlockImpl(),
                              std::max(1u, std::thread::hardware_concurrency())};
  return argon2::Argon2idWith(tuning, params, password, salt, secret, associatedData, tag);
}

}  // namespace crypto
