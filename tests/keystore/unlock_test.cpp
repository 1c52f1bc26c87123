// What an unlock may cost, decided before the passphrase is asked for, and the unlock in a
// work area made ready ahead of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crypto/aes_gcm.hpp"
#include "keystore/keystore.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/test_keys.hpp"

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
const std::string kOverPasses = std::string("is more than the limit of ") + keystore::kMaxKDFPassText;

// A machine of 8 GiB, so the memory bound sits apart from the passes bound.
TEST(UnlockCost, RefusesOnlyPastTheBounds) {
  const struct {
    const char* name;
    keystore::KDFParams kdf;
    std::string error;  // empty: within the bounds; otherwise the message's end
  } cases[] = {
      {"a holder's 256 MiB, 3 passes, 4 lanes", {3, 256 << 10, 4, ""}, ""},
      {"passes x memory at the bound", {256, 256 << 10, 1, ""}, ""},
      {"one pass over", {257, 256 << 10, 1, ""},
       "kdf_params: 257 passes over 262144 KiB " + kOverPasses},
      // The memory counted is what the derivation works in: 4 KiB more per lane.
      {"one rounding step of memory over", {256, (256 << 10) + 4, 1, ""},
       "kdf_params: 256 passes over 262148 KiB " + kOverPasses},
      {"memory 0 works in 8 KiB", {1, 0, 1, ""}, ""},
      {"lanes 255 in the least memory", {1, 0, 255, ""}, ""},
      {"lanes 255, passes at the bound for their 2040 KiB", {32896, 0, 255, ""}, ""},
      {"lanes 255, one pass more", {32897, 0, 255, ""},
       "kdf_params: 32897 passes over 2040 KiB " + kOverPasses},
      {"memory at the machine's", {1, 8 << 20, 1, ""}, ""},
      {"memory one rounding step past the machine's", {1, (8 << 20) + 4, 1, ""},
       "kdf_params: 8388612 KiB of memory is more than the machine's 8388608 KiB of physical "
       "memory"},
      {"the largest time", {4294967295, 64, 1, ""},
       "kdf_params: 4294967295 passes over 64 KiB " + kOverPasses},
      {"zero passes", {0, 64, 1, ""}, "kdf_params: time must be at least 1"},
      {"zero lanes", {1, 64, 0, ""}, "kdf_params: threads must be at least 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = keystore::CheckUnlockCost(c.kdf, 8 * kGiB);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().message;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
  // A system that does not say how much memory it has bounds passes x memory all the same.
  const auto unknown = keystore::CheckUnlockCost({1, 4294967295, 1, ""}, 0);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "kdf_params: 1 passes over 4294967292 KiB " + kOverPasses);
}

// The room a process is left: the area fits with kUnlockSpareKiB to spare or is refused,
// naming the bound and its figure; a system that names no bound leaves it unchecked.
TEST(UnlockCost, RefusesAnAreaThatDoesNotFitInTheRoomLeft) {
  const keystore::KDFParams kdf{3, 256 << 10, 4, ""};  // 256 MiB
  const std::uint64_t needed = ((256 << 10) + keystore::kUnlockSpareKiB) * 1024;
  const struct {
    const char* name;
    crypto::argon2::MemoryRoom room;
    std::string error;  // empty: it fits
  } cases[] = {
      {"room for the area and its spare", {{{needed, "a bound"}}, 0}, ""},
      {"one KiB less",
       {{{needed - 1024, "the memory cgroup's limit less its use"}}, 0},
       "kdf_params: 262144 KiB of memory, with 32768 KiB to spare, is more than the 294911 KiB "
       "this process may still use (the memory cgroup's limit less its use)"},
      {"no bound named", {std::nullopt, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = keystore::CheckUnlockFits(kdf, c.room);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().message;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, c.error);
      EXPECT_EQ(keystore::PrepareUnlock(kdf, c.room).error().message, c.error);
    }
  }
}

keystore::Keystore lockedWallet(const std::string& passphrase) {
  keystore::Keystore wallet;
  wallet.Version = 1;
  wallet.PublicKey = test_support::kPublic;
  wallet.Crypto = test_support::sealedKey(passphrase, {2, 64, 2});
  return wallet;
}

TEST(PrepareUnlock, UnlocksInThePreparedArea) {
  const keystore::Keystore wallet = lockedWallet("pass");
  auto workArea = keystore::PrepareUnlock(wallet);
  ASSERT_TRUE(workArea) << workArea.error().message;
  ASSERT_TRUE(workArea->Started());
  const auto key = wallet.GetPrivateKey(test_support::bytesOf("pass"), *workArea);
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(base::EncodeHex(key->bytes()), test_support::kSeed + test_support::kPublic);
  const auto wrong = wallet.GetPrivateKey(test_support::bytesOf("Pass"), *workArea);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message,
            std::string("wrong passphrase or corrupted keystore: ") + crypto::kAuthenticationFailed);
}

TEST(PrepareUnlock, RefusesAWalletThatCouldNeverOpenAndPreparesNothingForAClearKey) {
  keystore::Keystore endless = lockedWallet("pass");
  endless.Crypto->KDFParams.Time = 4294967295;
  const auto refused = keystore::PrepareUnlock(endless);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "kdf_params: 4294967295 passes over 64 KiB " + kOverPasses);

  keystore::Keystore clear = lockedWallet("pass");
  clear.Crypto.reset();
  const auto nothing = keystore::PrepareUnlock(clear);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->Started());
}

}  // namespace
