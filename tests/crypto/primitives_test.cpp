// Known-answer tests for the libgcrypt wrappers.
#include <gtest/gtest.h>

#include <vector>

#include "base/hex.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/blake2b.hpp"
#include "crypto/ed25519.hpp"

namespace {

std::vector<std::uint8_t> hex(std::string_view text) { return base::DecodeHex(text).value(); }

// The span points into the caller's characters and copies nothing, so the string must outlive it;
// a literal does.
std::span<const std::uint8_t> text(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Blake2b256, KnownAnswers) {
  EXPECT_EQ(base::EncodeHex(crypto::Blake2b256({})),
            "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
  EXPECT_EQ(base::EncodeHex(crypto::Blake2b256(std::vector<std::uint8_t>(33, 0))),
            "d8908c165dee785924e7421a0fd0418a19d5daeec395fd505a92a0fd3117e428");
}

// RFC 8032 section 7.1, tests 1 and 2.
const struct {
  // Seed and public key are 32 bytes each and the signature is 64, written as twice as many hex
  // digits.
  const char* seed;
  const char* publicKey;
  const char* message;
  const char* signature;
} kEd25519Vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
};

TEST(Ed25519, MatchesRfc8032Vectors) {
  for (const auto& v : kEd25519Vectors) {
    const auto seed = hex(v.seed);
    // The cast to a fixed-size span needs at least 32 elements, which the 64 hex digits of the
    // seed supply.
    const auto publicKey = crypto::Ed25519PublicKeyFromSeed(std::span(seed).first<32>());
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(base::EncodeHex(*publicKey), v.publicKey);

    // The signing key is 64 bytes, the seed followed by its public key, so the two hex strings are
    // joined before decoding.
    auto key = hex(std::string(v.seed) + v.publicKey);
    const auto message = hex(v.message);
    const auto signature = crypto::Ed25519Sign(std::span(key).first<64>(), message);
    ASSERT_TRUE(signature);
    EXPECT_EQ(base::EncodeHex(*signature), v.signature);
    EXPECT_TRUE(crypto::Ed25519Verify(*publicKey, message, *signature));

    auto tampered = *signature;
    // Byte 10 lies in R, the first half of the signature; the test below changes S, the second
    // half.
    tampered[10] ^= 1;
    EXPECT_FALSE(crypto::Ed25519Verify(*publicKey, message, tampered));
    EXPECT_FALSE(crypto::Ed25519Verify(*publicKey, text("other"), *signature));
  }
}

// The group order L, little-endian.
constexpr std::uint8_t kGroupOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// S + L satisfies the verification equation as S does, but RFC 8032 requires S < L: a
// verifier that takes it accepts a second encoding of every signature.
TEST(Ed25519, RefusesAnUnreducedS) {
  for (const auto& v : kEd25519Vectors) {
    const auto publicKey = hex(v.publicKey);
    const auto message = hex(v.message);
    auto signature = hex(v.signature);
    // The untouched signature must pass first, or the refusal at the end could have some other
    // cause than the enlarged S.
    ASSERT_TRUE(crypto::Ed25519Verify(std::span(publicKey).first<32>(), message,
                                      std::span(signature).first<64>()));
    // L is added to S byte by byte from the least significant end, with S in bytes 32 to 63. In
    // the first vector 0x5f + 0xed = 0x14c, so 0x4c is stored and 1 is carried into the next byte.
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
      const unsigned sum = signature[32 + i] + kGroupOrder[i] + carry;
      signature[32 + i] = static_cast<std::uint8_t>(sum);
      carry = sum >> 8;
    }
    // S is below L and L is only a little above 2^252, so the sum fits in 32 bytes. A carry left
    // over would mean that the stored value is not S + L.
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(crypto::Ed25519Verify(std::span(publicKey).first<32>(), message,
                                       std::span(signature).first<64>()));
  }
}

// A sealed message is the ciphertext followed by a 16-byte tag. The empty plaintext therefore
// seals to 16 bytes of tag alone, and 16 bytes of plaintext seal to 32.
TEST(AesGcm, MatchesKnownAnswersAndRefusesTampering) {
  // The published GCM test cases 13 and 14 (AES-256, zero key and nonce).
  const std::vector<std::uint8_t> key(32, 0);
  const std::vector<std::uint8_t> nonce(12, 0);
  const auto k = std::span(key).first<32>();
  const auto n = std::span(nonce).first<12>();
  EXPECT_EQ(base::EncodeHex(crypto::AesGcmSeal(k, n, {}).value()),
            "530f8afbc74536b9a963b4f1c4cb738b");
  const auto sealed = crypto::AesGcmSeal(k, n, std::vector<std::uint8_t>(16, 0)).value();
  EXPECT_EQ(base::EncodeHex(sealed),
            "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

  const auto opened = crypto::AesGcmOpen(k, n, sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(base::EncodeHex(opened->bytes()), std::string(32, '0'));

  // These are the first and last bytes of the ciphertext (0 and 15) and of the tag (16 and 31), so
  // a change at either end of both parts must be noticed.
  for (std::size_t flip : {0u, 15u, 16u, 31u}) {
    auto bad = sealed;
    bad[flip] ^= 0x80;
    const auto refused = crypto::AesGcmOpen(k, n, bad);
    ASSERT_FALSE(refused) << flip;
    EXPECT_STREQ(refused.error().message.c_str(), crypto::kAuthenticationFailed);
    EXPECT_EQ(refused.error().failure, crypto::AesGcmFailure::kAuthentication) << flip;
  }
  // Fifteen bytes cannot even hold the tag. Such input must be refused with the same kind of
  // failure as altered data, without reading past its end.
  const auto cut = crypto::AesGcmOpen(k, n, std::span(sealed).first(15));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().failure, crypto::AesGcmFailure::kAuthentication);
}

}  // namespace
