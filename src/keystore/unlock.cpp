// What an unlock may cost, and the work area it derives in, made ready ahead of it.
#include <string>

#include "crypto/argon2/argon2id.hpp"
#include "keystore/argon2_params.hpp"
#include "keystore/internal.hpp"
#include "keystore/keystore.hpp"

namespace keystore {
namespace {

constexpr std::uint64_t kKiB = 1024;

// The work area's size in blocks of 1 KiB, once the parameters can run and what they cost
// is within the limits. The memory counted is what the derivation works in (the file's
// memory rounded to the lanes), so 0 KiB with 255 lanes costs its 2040 KiB.
base::Result<std::uint32_t> affordableBlocks(const KDFParams& kdf,
                                             std::uint64_t physicalMemoryBytes) {
  // Zero passes or lanes are refused before the block count is worked out from the parameters.
  if (kdf.Time < 1) return base::Fail("kdf_params: time must be at least 1");
  if (kdf.Threads < 1) return base::Fail("kdf_params: threads must be at least 1");
  const std::uint32_t blocks = crypto::argon2::WorkBlocks(Argon2ParamsOf(kdf));
  const std::uint64_t memoryKiB = blocks;
  // A physical size of 0 means unknown and skips the test. The division rounds down, so a partial
  // KiB of physical memory is not counted as available.
  if (physicalMemoryBytes != 0 && memoryKiB > physicalMemoryBytes / kKiB) {
    return base::Fail("kdf_params: " + std::to_string(memoryKiB) +
                      " KiB of memory is more than the machine's " +
                      std::to_string(physicalMemoryBytes / kKiB) + " KiB of physical memory");
  }
  // Both factors are below 2^32, so the product fits.
  if (memoryKiB * kdf.Time > kMaxKDFPassKiB) {
    // The limit is 64 << 20 = 67108864 KiB x passes. With 1 GiB of memory (1048576 KiB), 64 passes
    // land exactly on it and are accepted, while 65 passes end up here.
    return base::Fail("kdf_params: " + std::to_string(kdf.Time) + " passes over " +
                      std::to_string(memoryKiB) + " KiB is more than the limit of " +
                      kMaxKDFPassText);
  }
  return blocks;
}

base::Result<void> checkFits(std::uint64_t memoryKiB, const crypto::argon2::MemoryRoom& room) {
  // No known bound on the process's memory means there is nothing to compare with, so the area is
  // accepted.
  if (!room.tightest) return {};
  const std::uint64_t roomKiB = room.tightest->bytes / kKiB;
  // A 256 MiB wallet needs 262144 + 32768 = 294912 KiB of room; exactly that much is still enough.
  // The sum is taken in 64 bits, so a block count from a 32-bit value cannot overflow it.
  if (memoryKiB + kUnlockSpareKiB > roomKiB) {
    return base::Fail("kdf_params: " + std::to_string(memoryKiB) + " KiB of memory, with " +
                      std::to_string(kUnlockSpareKiB) + " KiB to spare, is more than the " +
                      std::to_string(roomKiB) + " KiB this process may still use (" +
                      std::string(room.tightest->what) + ")");
  }
  return {};
}

}  // namespace

base::Result<void> CheckUnlockCost(const KDFParams& kdf, std::uint64_t physicalMemoryBytes) {
  const auto blocks = affordableBlocks(kdf, physicalMemoryBytes);
  if (!blocks) return std::unexpected(blocks.error());
  return {};
}

base::Result<void> CheckUnlockCost(const KDFParams& kdf) {
  return CheckUnlockCost(kdf, crypto::argon2::PhysicalMemoryBytes());
}

base::Result<void> CheckUnlockFits(const KDFParams& kdf,
                                   const crypto::argon2::MemoryRoom& room) {
  // Answers only the question of room; the limits on passes and physical memory are left to
  // CheckUnlockCost.
  return checkFits(crypto::argon2::WorkBlocks(Argon2ParamsOf(kdf)), room);
}

base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(
    const KDFParams& kdf, const crypto::argon2::MemoryRoom& room) {
  // Cost comes before room, so a wallet over the fixed limits gets that message however much
  // memory happens to be free at the moment.
  const auto blocks = affordableBlocks(kdf, crypto::argon2::PhysicalMemoryBytes());
  if (!blocks) return std::unexpected(blocks.error());
  if (auto fits = checkFits(*blocks, room); !fits) return std::unexpected(fits.error());
  // Pinning is all or nothing: an area even one block larger than the pinnable bytes is planned
  // unpinned. Widening before the multiplication matters because 4194304 blocks of 1 KiB already
  // make 2^32 bytes.
  const bool pin = std::uint64_t{*blocks} * crypto::argon2::kBlockBytes <= room.pinnableBytes;
  return crypto::argon2::PreparedWorkArea::Plan(*blocks, pin);
}

base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(const KDFParams& kdf) {
  return PrepareUnlock(kdf, crypto::argon2::MeasureMemoryRoom());
}

base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(
    const Keystore& keystore, const crypto::argon2::MemoryRoom& room) {
  // A clear key needs no derivation, so an empty area is returned without checking any limit;
  // GetPrivateKey does not use the area for such a wallet.
  if (!keystore.Crypto) return crypto::argon2::PreparedWorkArea();
  return PrepareUnlock(keystore.Crypto->KDFParams, room);
}

base::Result<crypto::argon2::PreparedWorkArea> PrepareUnlock(const Keystore& keystore) {
  // Tested here too, ahead of the call below, so that the room is not measured for a wallet that
  // needs none.
  if (!keystore.Crypto) return crypto::argon2::PreparedWorkArea();
  return PrepareUnlock(keystore.Crypto->KDFParams);
}

base::Result<void> deriveKey(std::span<std::uint8_t> key, const KDFParams& kdf,
                             std::span<const std::uint8_t> passphrase,
                             std::span<const std::uint8_t> salt,
                             crypto::argon2::PreparedWorkArea* workArea) {
  const crypto::argon2::Inputs inputs{.password = passphrase, .salt = salt};
  // Covers callers that pass no area as well as those whose area was not begun, such as the
  // one-argument GetPrivateKey. The derivation then allocates for itself.
  if (workArea == nullptr || !workArea->Started()) {
    return crypto::argon2::Argon2id(key, Argon2ParamsOf(kdf), inputs);
  }
  // If the started area cannot be made ready, the derivation fails with that error and does not
  // fall back to other memory.
  auto blocks = workArea->Ready();
  if (!blocks) return std::unexpected(blocks.error());
  // The parameters are taken from kdf again, not from the area, so the area must have been planned
  // from the same memory and thread values for its blocks to match.
  return crypto::argon2::Argon2id(key, *blocks, Argon2ParamsOf(kdf), inputs);
}

}  // namespace keystore
