// Making wallets: the key pair from a given or a random seed, in the clear or sealed, and
// the record that loads and unlocks to that key.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/hex.hpp"
#include "keystore/keystore.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/test_keys.hpp"

namespace {

using namespace test_support;

std::string unlockedHex(const keystore::Keystore& wallet, std::string_view passphrase) {
  auto key = wallet.GetPrivateKey(bytesOf(passphrase));
  return key ? base::EncodeHex(key->bytes()) : "error: " + key.error().message;
}

TEST(MakeWallet, FromAGivenSeedInTheClearOrSealed) {
  const auto seed = base::DecodeHex(kSeed).value();
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "in the clear");
    std::optional<keystore::Sealing> sealing;
    if (sealed) sealing = keystore::Sealing{bytesOf("pass phrase"), kCheapEncryption};
    const auto wallet = keystore::MakeWallet(seed, sealing);
    ASSERT_TRUE(wallet) << wallet.error().message;
    EXPECT_EQ(wallet->Version, 1);
    EXPECT_EQ(wallet->KeyType, keystore::kKeyTypeEd25519);
    EXPECT_EQ(wallet->PublicKey, kPublic);
    EXPECT_EQ(wallet->Crypto.has_value(), sealed);
    EXPECT_EQ(wallet->PrivateKey.empty(), sealed);
    // What is written loads back and unlocks to the seed and its public key.
    const auto loaded = keystore::LoadFromText("new.json", keystore::Encode(*wallet).view());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(unlockedHex(*loaded, "pass phrase"), kSeed + kPublic);
    if (sealed) {
      EXPECT_TRUE(unlockedHex(*loaded, "pass phrasE").starts_with("error: "));
    }
  }
}

TEST(MakeWallet, DrawsAFreshSeedWhenNoneIsGiven) {
  const auto first = keystore::MakeWallet({}, std::nullopt);
  const auto second = keystore::MakeWallet({}, std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->PublicKey, second->PublicKey);
  // GetPrivateKey checks that the stored public key is the seed's own.
  EXPECT_EQ(unlockedHex(*first, "").substr(64), first->PublicKey);
}

TEST(MakeWallet, RefusesASeedOfAnotherLength) {
  const auto seed = base::DecodeHex(kSeed + "00").value();
  const auto wallet = keystore::MakeWallet(seed, std::nullopt);
  ASSERT_FALSE(wallet);
  EXPECT_EQ(wallet.error().message, "an Ed25519 seed has 32 bytes, not 33");
}

}  // namespace
