// Argon2id: the RFC 9106 vector on every block function, agreement with libgcrypt's
// Argon2 where it takes the parameters, independent vectors where it does not, and the
// refusals. libgcrypt is initialised by ../support/gcrypt_environment.cpp.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "crypto/argon2/argon2id.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"

namespace {

using crypto::Argon2Params;
using crypto::argon2::Block;
using crypto::argon2::BlockImpl;

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes randomBytes(std::mt19937_64& rng, std::size_t size) {
  Bytes out(size);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(rng());
  return out;
}

constexpr BlockImpl kAllImpls[] = {BlockImpl::kPortable, BlockImpl::kAvx2, BlockImpl::kAvx512};

// The tag from libgcrypt's Argon2id, or nothing when it refuses the inputs.
Bytes gcryptArgon2id(const Argon2Params& p, const Bytes& password, const Bytes& salt,
                     std::size_t tagBytes) {
  const unsigned long param[4] = {static_cast<unsigned long>(tagBytes), p.passes, p.memoryKiB,
                                  p.lanes};
  gcry_kdf_hd_t hd = nullptr;
  if (gcry_kdf_open(&hd, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, param, 4, password.data(),
                    password.size(), salt.data(), salt.size(), nullptr, 0, nullptr, 0) != 0) {
    return {};
  }
  Bytes tag(tagBytes);
  const bool ok =
      gcry_kdf_compute(hd, nullptr) == 0 && gcry_kdf_final(hd, tag.size(), tag.data()) == 0;
  gcry_kdf_close(hd);
  return ok ? tag : Bytes{};
}

TEST(Argon2id, Rfc9106VectorOnEveryBlockFunctionAndThreadCount) {
  const Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  for (const BlockImpl impl : kAllImpls) {
    if (!crypto::argon2::CpuSupports(impl)) {
      std::printf("skipping the %s block function: not on this processor\n",
                  crypto::argon2::BlockImplName(impl));
      continue;
    }
    for (const unsigned threads : {1u, 3u, 4u}) {
      SCOPED_TRACE(std::string(crypto::argon2::BlockImplName(impl)) + ", threads " +
                   std::to_string(threads));
      Bytes tag(32);
      ASSERT_TRUE(crypto::argon2::Argon2idWith({impl, threads}, {3, 32, 4}, password, salt, secret,
                                               ad, tag));
      EXPECT_EQ(base::EncodeHex(tag),
                "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
    }
  }
}

// The vector block functions against the portable one on random blocks, including the
// xor into an existing block and the in-place form the address generator uses.
TEST(Argon2idBlock, VectorPathsMatchPortable) {
  std::mt19937_64 rng(7);
  Block prev, ref, old, work;
  for (int round = 0; round < 50; ++round) {
    for (auto* block : {&prev, &ref, &old}) {
      for (auto& word : block->v) word = rng();
    }
    for (const bool withXor : {false, true}) {
      Block expected = old;
      crypto::argon2::FillBlockPortable(prev, ref, expected, withXor, work);
      Block expectedInPlace = ref;
      crypto::argon2::FillBlockPortable(prev, expectedInPlace, expectedInPlace, withXor, work);
      for (const BlockImpl impl : {BlockImpl::kAvx2, BlockImpl::kAvx512}) {
        if (!crypto::argon2::CpuSupports(impl)) continue;
        SCOPED_TRACE(crypto::argon2::BlockImplName(impl));
        const auto fill = crypto::argon2::FillBlockFor(impl);
        Block got = old;
        fill(prev, ref, got, withXor, work);
        EXPECT_EQ(std::memcmp(got.v, expected.v, sizeof(Block)), 0);
        Block inPlace = ref;
        fill(prev, inPlace, inPlace, withXor, work);
        EXPECT_EQ(std::memcmp(inPlace.v, expectedInPlace.v, sizeof(Block)), 0);
      }
    }
  }
}

// Tags computed by a separate implementation, mostly for inputs libgcrypt refuses (empty
// salts).
TEST(Argon2id, IndependentVectorsForEmptyAndShortSalts) {
  const struct {
    const char* password;
    const char* saltHex;
    Argon2Params params;
    const char* tagHex;
  } cases[] = {
      {"pw", "", {1, 64, 1}, "2684f629cfa7839b2e93e5309e657132e60ef0c44496c7fc03e25838eb7f3331"},
      {"pw", "", {2, 0, 4}, "83d57fe84378d681c4e38231ad49d8ff161e21cb982e61065ca2f5d99d187f1a"},
      {"", "", {1, 8, 1}, "829c9797300e59f83f3b6cbf8c7ab78a608e1375a11394a6df0a3f7f05bece4e"},
      {"pass phrase ",
       "",
       {3, 32, 4},
       "96a65b425af9b1626cbb9bf403ed9744fe8f53f731fc124fd61c794b85a99d68"},
      {"pw", "01", {1, 0, 1}, "1790784de0e8623ca2003568aa245c1c4bf7152f491982f9069728e75d6a004d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.password) + " / m " + std::to_string(c.params.memoryKiB));
    Bytes tag(32);
    ASSERT_TRUE(crypto::Argon2id(c.params, text(c.password), base::DecodeHex(c.saltHex).value(), {},
                                 {}, tag));
    EXPECT_EQ(base::EncodeHex(tag), c.tagHex);
  }
}

// libgcrypt derives m' the same way (m rounded down to a multiple of 4p, raised to 8p) and
// hashes m as given, so it must agree wherever it accepts the inputs: non-empty salts.
TEST(Argon2id, AgreesWithLibgcrypt) {
  const struct {
    Argon2Params params;
    std::size_t passwordBytes;
    std::size_t saltBytes;
    std::size_t tagBytes;
  } cases[] = {
      {{1, 0, 1}, 8, 16, 32},        // memory 0: eight blocks
      {{1, 5, 1}, 8, 16, 32},        // below 8p
      {{2, 20, 3}, 12, 8, 32},       // below 8p, three lanes
      {{1, 37, 3}, 1, 1, 32},        // odd memory: 36 blocks
      {{3, 1001, 3}, 64, 16, 32},    // odd memory: 996 blocks
      {{1, 1001, 1}, 200, 100, 32},  // odd memory, one lane, long password and salt
      {{4, 64, 1}, 32, 16, 32},      // four passes
      {{2, 100, 255}, 16, 16, 32},   // 255 lanes below 8p: 2040 blocks
      {{1, 2048, 255}, 16, 16, 32},  // 255 lanes, m rounded down to 8p
      {{3, 256, 4}, 16, 16, 20},     // the shortest supported tag
      {{1, 128, 2}, 16, 16, 48},     // a 48-byte digest
      {{2, 64, 1}, 16, 16, 64},      // one full digest
      {{1, 64, 1}, 16, 16, 80},      // H' past one digest, ending on 48 bytes
      {{1, 64, 2}, 16, 16, 128},     // H' past one digest, ending on 64 bytes
  };
  std::mt19937_64 rng(2024);
  for (const auto& c : cases) {
    SCOPED_TRACE("t " + std::to_string(c.params.passes) + ", m " +
                 std::to_string(c.params.memoryKiB) + ", p " + std::to_string(c.params.lanes) +
                 ", tag " + std::to_string(c.tagBytes));
    const Bytes password = randomBytes(rng, c.passwordBytes);
    const Bytes salt = randomBytes(rng, c.saltBytes);
    const Bytes expected = gcryptArgon2id(c.params, password, salt, c.tagBytes);
    ASSERT_EQ(expected.size(), c.tagBytes) << "libgcrypt refused the inputs";
    Bytes tag(c.tagBytes);
    ASSERT_TRUE(crypto::Argon2id(c.params, password, salt, {}, {}, tag));
    EXPECT_EQ(base::EncodeHex(tag), base::EncodeHex(expected));
  }
}

TEST(Argon2id, RefusesWithAMessage) {
  const auto unsupportedTag = [](int bytes) {
    return "argon2id: a tag of " + std::to_string(bytes) +
           " bytes is not supported (20, 32, 48, 64 or a multiple of 16 above 64)";
  };
  const std::uint64_t physical = crypto::argon2::PhysicalMemoryBytes();
  ASSERT_GT(physical, 0u);
  ASSERT_LT(physical, std::uint64_t{0xFFFFFFFF} * 1024)
      << "the machine has 4 TiB: nothing to refuse";
  const struct {
    Argon2Params params;
    std::size_t tagBytes;
    std::string message;
  } cases[] = {
      {{0, 64, 1}, 32, "argon2id: passes must be at least 1"},
      {{1, 64, 0}, 32, "argon2id: lanes must be between 1 and 16777215"},
      {{1, 64, 1u << 24}, 32, "argon2id: lanes must be between 1 and 16777215"},
      {{1, 64, 1}, 16, unsupportedTag(16)},
      {{1, 64, 1}, 72, unsupportedTag(72)},
  };
  for (const auto& c : cases) {
    Bytes tag(c.tagBytes, 0xAA);
    const auto result = crypto::Argon2id(c.params, text("pw"), text("salt"), {}, {}, tag);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(tag, Bytes(c.tagBytes, 0)) << "a failed derivation leaves no stale tag";
  }
  // More memory than the machine has fails before anything is allocated.
  Bytes tag(32);
  const auto huge = crypto::Argon2id({1, 0xFFFFFFFF, 1}, text("pw"), text("salt"), {}, {}, tag);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message,
            "argon2id: 4294967292 KiB of working memory is more than the machine's " +
                std::to_string(physical / 1024) + " KiB of physical memory");
}

TEST(Argon2idMemory, AllocationFailureIsAnError) {
  const auto absurd = crypto::argon2::WorkingMemory::Allocate(std::size_t{1} << 62);
  ASSERT_FALSE(absurd);
  EXPECT_EQ(absurd.error().message,
            "argon2id: cannot allocate 4503599627370496 KiB of working memory");
}

TEST(Argon2idMemory, ComesZeroedWritableAndAligned) {
  constexpr std::size_t kBytes = std::size_t{5} << 20;
  auto memory = crypto::argon2::WorkingMemory::Allocate(kBytes);
  ASSERT_TRUE(memory);
  ASSERT_EQ(memory->size(), kBytes);
  const auto address = reinterpret_cast<std::uintptr_t>(memory->data());
  EXPECT_EQ(address % alignof(Block), 0u);
#ifndef _WIN32
  // mmap'd areas start on a huge page so the huge-page hint can cover all of them.
  EXPECT_EQ(address % (std::size_t{2} << 20), 0u);
#endif
  const auto* bytes = static_cast<const std::uint8_t*>(memory->data());
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[kBytes - 1], 0);
  std::memset(memory->data(), 0x5A, kBytes);  // every byte is writable
}

}  // namespace
