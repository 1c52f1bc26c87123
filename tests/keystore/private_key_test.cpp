/*
 * Checks GetPrivateKey on wallets whose key is stored in the clear. A helper builds each wallet,
 * and the table runs through decoding, the size check and the comparison with the stored public
 * key. The final test shows that the last two apply only to key type 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "base/hex.hpp"
#include "keystore/keystore.hpp"
#include "../support/test_keys.hpp"

namespace {

using namespace test_support;

keystore::Keystore clear(std::string privateKey, std::string publicKey = kPublic,
                         std::int64_t keyType = 0) {
  keystore::Keystore k;
  k.Version = 1;
  k.KeyType = keyType;
  k.PrivateKey = base::SecretBuffer(std::string_view(privateKey));
  k.PublicKey = std::move(publicKey);
  return k;
}

// The lambda takes unsigned char because std::toupper is undefined for negative char values.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

TEST(GetPrivateKey, ClearKeyCases) {
  const std::string kMismatch = "private key does not match stored public key (keystore corrupted)";
  // A bare seed is 64 digits, so 32 bytes where 64 are expected. Dropping two digits from the
  // stored public key leaves valid hex of 31 bytes, which is reported as a mismatch and not as a
  // hex error.
  const struct {
    const char* name;
    keystore::Keystore wallet;
    std::string error;  // empty: returns the 64 key bytes
  } cases[] = {
      {"matching key", clear(kSeed + kPublic), ""},
      {"upper-case hex", clear(upper(kSeed + kPublic), upper(kPublic)), ""},
      {"no private key", clear(""), "unencrypted keystore has no private key"},
      {"not hex", clear("zz"), "invalid private key hex: invalid byte: U+007A"},
      {"odd hex", clear("abc"), "invalid private key hex: odd length hex string"},
      {"bare seed", clear(kSeed), "key has wrong size for ED25519: 32 (expected 64)"},
      {"stored key not hex", clear(kSeed + kPublic, "xy"),
       "invalid stored public key hex: invalid byte: U+0078"},
      {"stored key too short", clear(kSeed + kPublic, kPublic.substr(2)), kMismatch},
      {"stored key differs", clear(kSeed + kPublic, kOtherPublic), kMismatch},
      // Both public copies agree with each other but not with the seed.
      {"seed of another key", clear(kSeed + kOtherPublic, kOtherPublic), kMismatch},
  };
  for (const auto& c : cases) {
    // No passphrase is needed, since none of these wallets has a Crypto record.
    const auto key = c.wallet.GetPrivateKey({});
    if (c.error.empty()) {
      ASSERT_TRUE(key) << c.name << ": " << key.error().message;
      EXPECT_EQ(base::EncodeHex(key->bytes()), kSeed + kPublic) << c.name;
    } else {
      ASSERT_FALSE(key) << c.name;
      EXPECT_EQ(key.error().message, c.error) << c.name;
    }
  }
}

TEST(GetPrivateKey, OtherKeyTypesSkipTheEd25519Check) {
  // With type 0 this wallet would fail twice: the key has 32 bytes and "anything" is not hex.
  const auto key = clear(kSeed, "anything", 1).GetPrivateKey({});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
}

}  // namespace
