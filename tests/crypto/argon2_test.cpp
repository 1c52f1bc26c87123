// Argon2id: the RFC 9106 vector on every block function, agreement with libgcrypt's
// Argon2 where it takes the parameters, independent vectors where it does not, caller-owned
// work areas (prepared ahead on a thread of their own too), and the refusals. libgcrypt is initialised by ../support/gcrypt_environment.cpp.
#include <gcrypt.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <cctype>
#include <cstring>
#include <thread>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "crypto/argon2/argon2id.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"
#include "crypto/argon2/reference.hpp"

namespace {

using crypto::argon2::Block;
using crypto::argon2::BlockImpl;
using crypto::argon2::Params;
using crypto::argon2::PreparedWorkArea;
using crypto::argon2::WorkArea;

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes randomBytes(std::mt19937_64& rng, std::size_t size) {
  Bytes out(size);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(rng());
  return out;
}

constexpr BlockImpl kAllImpls[] = {BlockImpl::Portable, BlockImpl::Avx2, BlockImpl::Avx512};

// The tag from libgcrypt's Argon2id, or nothing when it refuses the inputs.
Bytes gcryptArgon2id(const Params& p, const Bytes& password, const Bytes& salt,
                     std::size_t tagBytes) {
  const unsigned long param[4] = {static_cast<unsigned long>(tagBytes), p.passes, p.memory,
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

constexpr const char* kRfc9106Tag =
    "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659";

// Each block function on its own; one that this processor lacks is reported as skipped.
class EveryBlockFunction : public ::testing::TestWithParam<BlockImpl> {
 protected:
  void SetUp() override {
    if (!crypto::argon2::CpuSupports(GetParam())) {
      GTEST_SKIP() << "the " << crypto::argon2::BlockImplName(GetParam())
                   << " block function: not on this processor";
    }
  }
};

// The function's name as a test name: letters and digits only ("AVX-512" is "AVX512").
std::string implName(const ::testing::TestParamInfo<BlockImpl>& info) {
  std::string name = crypto::argon2::BlockImplName(info.param);
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

// One work area serves every run, so each run after the first starts from the last one's blocks.
TEST_P(EveryBlockFunction, Rfc9106VectorOnEveryThreadCount) {
  const Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  const Params params{.passes = 3, .memory = 32, .lanes = 4};
  static auto area = WorkArea::Allocate(crypto::argon2::WorkBlocks(params));
  ASSERT_TRUE(area);
  for (const unsigned threads : {1u, 3u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Bytes tag(32);
    ASSERT_TRUE(crypto::argon2::Argon2idWith({GetParam(), threads}, tag, area->blocks(), params,
                                             {.password = password, .salt = salt},
                                             {.secret = secret, .associatedData = ad}));
    EXPECT_EQ(base::EncodeHex(tag), kRfc9106Tag);
  }
}

// The prefetching form gives the same block, and returns the next reference block as that
// block's first word picks it, from any lane of the window.
TEST_P(EveryBlockFunction, PrefetchingFormGivesTheSameBlockAndPicksWithItsFirstWord) {
  std::mt19937_64 rng(9);
  Block prev, ref, old, work;
  for (auto* block : {&prev, &ref, &old}) {
    for (auto& word : block->v) word = rng();
  }
  std::vector<Block> memory(4 * 16);
  const crypto::argon2::ReferenceWindow window{.memory = memory.data(),
                                               .laneLength = 16,
                                               .lanes = 4,
                                               .lane = 1,
                                               .ownArea = 9,
                                               .otherArea = 8,
                                               .start = 12};
  for (const bool withXor : {false, true}) {
    Block expected = old;
    crypto::argon2::BlockFunctionsFor(GetParam()).fill(prev, ref, expected, withXor, work, nullptr);
    Block got = old;
    const Block* asked = crypto::argon2::BlockFunctionsFor(GetParam()).prefetching(
        prev, ref, got, withXor, work, &window);
    EXPECT_EQ(std::memcmp(got.v, expected.v, sizeof(Block)), 0);
    EXPECT_EQ(asked, &crypto::argon2::PickReference(window, expected.v[0]));
  }
}

// The vector block functions, each against the portable one.
class VectorBlockFunction : public EveryBlockFunction {};

// The block function against the portable one on random blocks, including the xor into an
// existing block and the in-place form the address generator uses.
TEST_P(VectorBlockFunction, MatchesPortable) {
  std::mt19937_64 rng(7);
  Block prev, ref, old, work;
  const auto fill = crypto::argon2::BlockFunctionsFor(GetParam()).fill;
  const auto portable = crypto::argon2::PortableBlockFunctions().fill;
  for (int round = 0; round < 50; ++round) {
    for (auto* block : {&prev, &ref, &old}) {
      for (auto& word : block->v) word = rng();
    }
    for (const bool withXor : {false, true}) {
      Block expected = old;
      portable(prev, ref, expected, withXor, work, nullptr);
      Block expectedInPlace = ref;
      portable(prev, expectedInPlace, expectedInPlace, withXor, work, nullptr);
      Block got = old;
      fill(prev, ref, got, withXor, work, nullptr);
      EXPECT_EQ(std::memcmp(got.v, expected.v, sizeof(Block)), 0);
      Block inPlace = ref;
      fill(prev, inPlace, inPlace, withXor, work, nullptr);
      EXPECT_EQ(std::memcmp(inPlace.v, expectedInPlace.v, sizeof(Block)), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Argon2id, EveryBlockFunction, ::testing::ValuesIn(kAllImpls), implName);
INSTANTIATE_TEST_SUITE_P(Argon2id, VectorBlockFunction,
                         ::testing::Values(BlockImpl::Avx2, BlockImpl::Avx512), implName);

// Tags from golang.org/x/crypto/argon2 0.4.0 (Debian 12's golang-golang-x-crypto-dev, built
// with golang-go 1.19), mostly for inputs libgcrypt refuses (empty salts): `make
// argon2-vectors` prints them from argon2_vectors.go, which holds the same inputs.
TEST(Argon2id, IndependentVectorsForEmptyAndShortSalts) {
  const struct {
    const char* password;
    const char* saltHex;
    Params params;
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
    SCOPED_TRACE(std::string(c.password) + " / m " + std::to_string(c.params.memory));
    Bytes tag(32);
    const Bytes password = text(c.password), salt = base::DecodeHex(c.saltHex).value();
    ASSERT_TRUE(crypto::argon2::Argon2id(tag, c.params, {.password = password, .salt = salt}));
    EXPECT_EQ(base::EncodeHex(tag), c.tagHex);
  }
}

// libgcrypt derives m' the same way (m rounded down to a multiple of 4p, raised to 8p) and
// hashes m as given, so it must agree wherever it accepts the inputs: non-empty salts.
TEST(Argon2id, AgreesWithLibgcrypt) {
  const struct {
    Params params;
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
      {{3, 256, 4}, 16, 16, 4},      // the shortest tag
      {{1, 64, 1}, 16, 16, 16},      // a digest length between the usual ones
      {{3, 256, 4}, 16, 16, 20},     // a 20-byte digest
      {{1, 128, 2}, 16, 16, 48},     // a 48-byte digest
      {{2, 64, 1}, 16, 16, 64},      // one full digest
      {{1, 64, 1}, 16, 16, 80},      // H' past one digest, ending on 48 bytes
      {{1, 64, 2}, 16, 16, 128},     // H' past one digest, ending on 64 bytes
      {{1, 64, 1}, 16, 16, 72},      // H' ending on a 40-byte digest
      {{1, 64, 1}, 16, 16, 101},     // H' ending on an odd length
  };
  std::mt19937_64 rng(2024);
  for (const auto& c : cases) {
    SCOPED_TRACE("t " + std::to_string(c.params.passes) + ", m " +
                 std::to_string(c.params.memory) + ", p " + std::to_string(c.params.lanes) +
                 ", tag " + std::to_string(c.tagBytes));
    const Bytes password = randomBytes(rng, c.passwordBytes);
    const Bytes salt = randomBytes(rng, c.saltBytes);
    const Bytes expected = gcryptArgon2id(c.params, password, salt, c.tagBytes);
    ASSERT_EQ(expected.size(), c.tagBytes) << "libgcrypt refused the inputs";
    Bytes tag(c.tagBytes);
    ASSERT_TRUE(crypto::argon2::Argon2id(tag, c.params, {.password = password, .salt = salt}));
    EXPECT_EQ(base::EncodeHex(tag), base::EncodeHex(expected));
  }
}

// m' as the derivation uses it: m rounded down to a multiple of 4p, raised to 8p when below.
TEST(Argon2id, WorkBlocksFollowTheMemoryRounding) {
  const struct {
    Params params;
    std::uint32_t blocks;
  } cases[] = {
      {{1, 0, 1}, 8},        {{1, 5, 1}, 8},         {{1, 37, 3}, 36},   {{1, 1001, 3}, 996},
      {{1, 100, 255}, 2040}, {{1, 2048, 255}, 2040}, {{1, 65536, 4}, 65536},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crypto::argon2::WorkBlocks(c.params), c.blocks)
        << "m " << c.params.memory << ", p " << c.params.lanes;
  }
}

// A caller's work area gives the tag the allocating call gives, whatever it held before and
// however much larger than needed it is.
TEST(Argon2id, CallerOwnedWorkAreaGivesTheSameTag) {
  const Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  const Params params{.passes = 3, .memory = 32, .lanes = 4};
  Bytes allocated(32);
  ASSERT_TRUE(crypto::argon2::Argon2id(allocated, params, {.password = password, .salt = salt},
                                       {.secret = secret, .associatedData = ad}));
  EXPECT_EQ(base::EncodeHex(allocated), kRfc9106Tag);

  std::mt19937_64 rng(11);
  for (const std::size_t extra : {std::size_t{0}, std::size_t{5}}) {
    std::vector<Block> area(crypto::argon2::WorkBlocks(params) + extra);
    for (auto& block : area) {
      for (auto& word : block.v) word = rng();
    }
    Bytes tag(32);
    ASSERT_TRUE(crypto::argon2::Argon2id(tag, area, params, {.password = password, .salt = salt},
                                         {.secret = secret, .associatedData = ad}));
    EXPECT_EQ(tag, allocated) << extra << " blocks to spare";
  }
}

TEST(Argon2id, RefusesAWorkAreaTooSmall) {
  const Params params{.passes = 1, .memory = 64, .lanes = 2};
  std::vector<Block> area(crypto::argon2::WorkBlocks(params) - 1);
  const Bytes password = text("pw");
  Bytes tag(32, 0xAA);
  const auto result =
      crypto::argon2::Argon2id(tag, area, params, {.password = password, .salt = {}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "argon2id: a work area of 63 blocks is too small; these parameters need 64");
  EXPECT_EQ(tag, Bytes(32, 0)) << "a failed derivation leaves no stale tag";
}

TEST(Argon2id, RefusesWithAMessage) {
  const auto unsupportedTag = [](int bytes) {
    return "argon2id: a tag of " + std::to_string(bytes) +
           " bytes is not supported (the shortest is 4)";
  };
  const std::uint64_t physical = crypto::argon2::PhysicalMemoryBytes();
  ASSERT_GT(physical, 0u);
  ASSERT_LT(physical, std::uint64_t{0xFFFFFFFF} * 1024)
      << "the machine has 4 TiB: nothing to refuse";
  const struct {
    Params params;
    std::size_t tagBytes;
    std::string message;
  } cases[] = {
      {{0, 64, 1}, 32, "argon2id: passes must be at least 1"},
      {{1, 64, 0}, 32, "argon2id: lanes must be between 1 and 16777215"},
      {{1, 64, 1u << 24}, 32, "argon2id: lanes must be between 1 and 16777215"},
      {{1, 64, 1}, 3, unsupportedTag(3)},
      {{1, 64, 1}, 0, unsupportedTag(0)},
  };
  const Bytes password = text("pw"), salt = text("salt");
  for (const auto& c : cases) {
    Bytes tag(c.tagBytes, 0xAA);
    const auto result =
        crypto::argon2::Argon2id(tag, c.params, {.password = password, .salt = salt});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(tag, Bytes(c.tagBytes, 0)) << "a failed derivation leaves no stale tag";
  }
  // More memory than the machine has fails before anything is allocated.
  Bytes tag(32);
  const auto huge = crypto::argon2::Argon2id(tag, {.passes = 1, .memory = 0xFFFFFFFF, .lanes = 1},
                                             {.password = password, .salt = salt});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message,
            "argon2id: 4294967292 KiB of working memory is more than the machine's " +
                std::to_string(physical / 1024) + " KiB of physical memory");
}

TEST(Argon2idMemory, AllocationFailureIsAnError) {
  const auto absurd = WorkArea::Allocate(std::size_t{1} << 52);  // 2^62 bytes
  ASSERT_FALSE(absurd);
  EXPECT_EQ(absurd.error().message,
            "argon2id: cannot allocate 4503599627370496 KiB of working memory");
}

TEST(Argon2idMemory, ComesZeroedWritableAndAligned) {
  constexpr std::size_t kBytes = std::size_t{5} << 20;
  auto memory = WorkArea::Allocate(kBytes / sizeof(Block));
  ASSERT_TRUE(memory);
  ASSERT_EQ(memory->blocks().size_bytes(), kBytes);
  const auto address = reinterpret_cast<std::uintptr_t>(memory->blocks().data());
  EXPECT_EQ(address % alignof(Block), 0u);
#ifndef _WIN32
  // mmap'd areas start on a huge page so the huge-page hint can cover all of them.
  EXPECT_EQ(address % (std::size_t{2} << 20), 0u);
#endif
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(memory->blocks().data());
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[kBytes - 1], 0);
  std::memset(memory->blocks().data(), 0x5A, kBytes);  // every byte is writable
}

// An area prepared ahead gives the tag of the allocating call; asking again waits for
// nothing and gives the same blocks.
TEST(Argon2idPreparedMemory, DerivesAsTheAllocatingCallDoes) {
  const Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  const Params params{.passes = 3, .memory = 32, .lanes = 4};
  PreparedWorkArea prepared = PreparedWorkArea::Start(crypto::argon2::WorkBlocks(params));
  ASSERT_TRUE(prepared.Started());
  const auto blocks = prepared.Ready();
  ASSERT_TRUE(blocks) << blocks.error().message;
  ASSERT_EQ(blocks->size(), crypto::argon2::WorkBlocks(params));
  Bytes tag(32);
  ASSERT_TRUE(crypto::argon2::Argon2id(tag, *blocks, params, {.password = password, .salt = salt},
                                       {.secret = secret, .associatedData = ad}));
  EXPECT_EQ(base::EncodeHex(tag), kRfc9106Tag);
  const auto again = prepared.Ready();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->data(), blocks->data());
}

// Planned and never begun (the prompt never read), or begun and taken at once, before the
// preparation could have got far: either way the derivation gives the vector's tag, in
// pages that came in as it wrote them.
TEST(Argon2idPreparedMemory, DerivesInAnAreaHoweverFarItWasMadeReady) {
  const Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  const Params params{.passes = 3, .memory = 32, .lanes = 4};
  // An area of 8 MiB, of which the vector uses the first 32 blocks, so that the
  // preparation has four steps to stop between.
  constexpr std::size_t kBlocks = std::size_t{8} << 10;
  for (const bool begun : {false, true}) {
    SCOPED_TRACE(begun ? "begun" : "planned only");
    PreparedWorkArea prepared = PreparedWorkArea::Plan(kBlocks, /*pin=*/false);
    EXPECT_TRUE(prepared.Started());
    if (begun) prepared.Begin();
    const auto blocks = prepared.Ready();
    ASSERT_TRUE(blocks) << blocks.error().message;
    ASSERT_EQ(blocks->size(), kBlocks);
    Bytes tag(32);
    ASSERT_TRUE(crypto::argon2::Argon2id(tag, *blocks, params,
                                         {.password = password, .salt = salt},
                                         {.secret = secret, .associatedData = ad}));
    EXPECT_EQ(base::EncodeHex(tag), kRfc9106Tag);
  }
}

TEST(Argon2idPreparedMemory, ReportsWhatThePreparingThreadCouldNotGet) {
  PreparedWorkArea absurd = PreparedWorkArea::Start(std::size_t{1} << 52);
  const auto blocks = absurd.Ready();
  ASSERT_FALSE(blocks);
  EXPECT_EQ(blocks.error().message,
            "argon2id: cannot allocate 4503599627370496 KiB of working memory");

  PreparedWorkArea none;
  EXPECT_FALSE(none.Started());
  const auto empty = none.Ready();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Given up before it is ready (the prompt failed): the owner waits for the preparing
// thread, and a moved-from owner has nothing left to wait for.
TEST(Argon2idPreparedMemory, GivenUpWhilePreparing) {
  PreparedWorkArea first = PreparedWorkArea::Start(std::size_t{64} << 10);  // 64 MiB
  PreparedWorkArea second = std::move(first);
  EXPECT_FALSE(first.Started());  // NOLINT(bugprone-use-after-move): moved-from is empty
  second = PreparedWorkArea::Start(std::size_t{64} << 10);
  EXPECT_TRUE(second.Started());
}

#ifndef _WIN32
// The preparing thread never runs the handlers of the thread that owns the terminal: it is
// born with every signal blocked, and the caller's own mask is as it was.
TEST(Argon2idPreparedMemory, StartsItsThreadWithEverySignalBlocked) {
  sigset_t callerBefore;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &callerBefore), 0);
  sigset_t threadMask;
  sigemptyset(&threadMask);
  std::thread started;
  crypto::argon2::StartWithSignalsBlocked([&] {
    started = std::thread([&] { pthread_sigmask(SIG_SETMASK, nullptr, &threadMask); });
  });
  started.join();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGSYS, SIGWINCH}) {
    EXPECT_EQ(sigismember(&threadMask, signal), 1) << "signal " << signal;
  }
  sigset_t callerAfter;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &callerAfter), 0);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&callerAfter, signal), sigismember(&callerBefore, signal))
        << "signal " << signal;
  }
}
#endif

}  // namespace
