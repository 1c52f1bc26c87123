/*
 * Checks how a sealed wallet key is opened again and how each failure is reported. One record,
 * sealed with a single pass over 64 KiB, is altered case by case and given to decryptCrypto, which
 * must return the seed followed by the public key, or the expected message. A second record is
 * built by hand from Argon2id and AES-GCM, for parameters the sealing helper does not give. The
 * last test goes through GetPrivateKey, which also compares the decrypted key with the stored
 * public key.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "base/hex.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/argon2/argon2id.hpp"
#include "keystore/internal.hpp"
#include "../support/encrypted_wallet.hpp"

namespace {

using namespace test_support;

// Two lanes, so the lane arithmetic of the derivation is part of every case.
keystore::CryptoData sealed(std::string_view passphrase) { return sealedKey(passphrase, {1, 64, 2}); }

std::span<const std::uint8_t> bytes(std::string_view text) { return bytesOf(text); }

// The result differs from the input yet is still a hex digit: '7' gives '0', '0' gives '1'. A
// record changed this way gets past hex decoding and fails at the authentication tag.
char flipped(char hexDigit) { return hexDigit == '0' ? '1' : '0'; }

TEST(DecryptCrypto, UnlocksOnlyWithTheExactPassphrase) {
  const auto crypto = sealed("correct horse  ");
  // The passphrase only feeds the key derivation, so a wrong one and altered data both end in a
  // failed tag check and share this text.
  const std::string kWrong =
      std::string("wrong passphrase or corrupted keystore: ") + crypto::kAuthenticationFailed;
  // Cases with several bad fields pin the order of decoding: salt, then nonce, then ciphertext.
  // Two hex digits make a byte, so a nonce cut to 22 digits is 11 bytes, and a ciphertext cut to
  // 30 digits is 15, one short of the 16-byte tag.
  const struct {
    const char* name;
    std::function<void(keystore::CryptoData&)> change;
    std::string passphrase;
    std::string error;  // empty: unlocks
  } cases[] = {
      {"right passphrase", {}, "correct horse  ", ""},
      {"cipher and kdf names are not consulted",
       [](auto& c) { c.Cipher = "rot13"; c.KDF = "none"; }, "correct horse  ", ""},
      {"one character wrong", {}, "correct horsE  ", kWrong},
      {"trailing spaces dropped", {}, "correct horse", kWrong},
      {"empty passphrase", {}, "", kWrong},
      {"flipped ciphertext digit", [](auto& c) { c.Ciphertext[5] = flipped(c.Ciphertext[5]); },
       "correct horse  ", kWrong},
      {"flipped tag digit", [](auto& c) { c.Ciphertext.back() = flipped(c.Ciphertext.back()); },
       "correct horse  ", kWrong},
      {"flipped nonce digit", [](auto& c) { c.Nonce[0] = flipped(c.Nonce[0]); }, "correct horse  ",
       kWrong},
      {"ciphertext shorter than the tag", [](auto& c) { c.Ciphertext.resize(30); },
       "correct horse  ", kWrong},
      {"odd salt before bad nonce and ciphertext",
       [](auto& c) { c.KDFParams.Salt += "0"; c.Nonce = "x"; c.Ciphertext = "y"; },
       "correct horse  ", "invalid salt hex: odd length hex string"},
      {"bad nonce before bad ciphertext", [](auto& c) { c.Nonce = "x1"; c.Ciphertext = "y"; },
       "correct horse  ", "invalid nonce hex: invalid byte: U+0078"},
      {"bad ciphertext", [](auto& c) { c.Ciphertext += "g0"; }, "correct horse  ",
       "invalid ciphertext hex: invalid byte: U+0067"},
      {"short nonce", [](auto& c) { c.Nonce.resize(22); }, "correct horse  ",
       "invalid nonce length: 11 bytes (expected 12)"},
      {"zero passes", [](auto& c) { c.KDFParams.Time = 0; }, "correct horse  ",
       "argon2id: passes must be at least 1"},
      {"zero lanes", [](auto& c) { c.KDFParams.Threads = 0; }, "correct horse  ",
       "argon2id: lanes must be between 1 and 16777215"},
      {"more memory than the machine has", [](auto& c) { c.KDFParams.Memory = 0xFFFFFFFF; },
       "correct horse  ", "?"},
      {"empty section", [](auto& c) { c = keystore::CryptoData{}; }, "",
       "invalid nonce length: 0 bytes (expected 12)"},
  };
  for (const auto& c : cases) {
    // Each case alters its own copy, so no change reaches the next case and the record is sealed
    // just once.
    auto crypto2 = crypto;
    if (c.change) c.change(crypto2);
    const auto key = keystore::decryptCrypto(crypto2, bytes(c.passphrase));
    if (c.error.empty()) {
      ASSERT_TRUE(key) << c.name << ": " << key.error().message;
      EXPECT_EQ(base::EncodeHex(key->bytes()), kSeed + kPublic) << c.name;
    } else if (c.error == "?") {  // the message names this machine's memory size
      ASSERT_FALSE(key) << c.name;
      // Argon2 rounds memory down to a multiple of 4 KiB per lane: with 2 lanes, 4294967295
      // becomes 4294967288.
      EXPECT_TRUE(key.error().message.starts_with("argon2id: 4294967288 KiB of working memory is "
                                                  "more than the machine's "))
          << c.name << ": " << key.error().message;
    } else {
      ASSERT_FALSE(key) << c.name;
      EXPECT_EQ(key.error().message, c.error) << c.name;
    }
  }
}

TEST(DecryptCrypto, EmptySaltAndZeroMemoryAreValidInputs) {
  // Sealed by hand, since Encrypt always draws a fresh 16-byte salt.
  const auto plain = base::DecodeHexSecret(kSeed + kPublic).value();
  std::array<std::uint8_t, 32> derived{};
  ASSERT_TRUE(crypto::argon2::Argon2id(derived, {.passes = 1, .memory = 0, .lanes = 1},
                                       {.password = bytes("pw"), .salt = {}}));
  const std::array<std::uint8_t, 12> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  keystore::CryptoData crypto;
  // Must repeat the passes, memory, lanes and salt used above, or decryption derives another key
  // and the tag check fails.
  crypto.KDFParams = {1, 0, 1, ""};
  crypto.Nonce = base::EncodeHex(nonce);
  crypto.Ciphertext = base::EncodeHex(crypto::AesGcmSeal(derived, nonce, plain.bytes()).value());

  const auto key = keystore::decryptCrypto(crypto, bytes("pw"));
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(base::EncodeHex(key->bytes()), kSeed + kPublic);
}

TEST(GetPrivateKey, EncryptedWalletGoesThroughTheEd25519Check) {
  keystore::Keystore wallet;
  wallet.Version = 1;
  wallet.PublicKey = kPublic;
  wallet.PrivateKey = base::SecretBuffer(std::string_view("ignored when the key is encrypted"));
  wallet.Crypto = sealed("pw");
  const auto key = wallet.GetPrivateKey(bytes("pw"));
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(base::EncodeHex(key->bytes()), kSeed + kPublic);

  // The record still decrypts with the same passphrase, so the failure comes from the comparison
  // made after decryption.
  wallet.PublicKey = kOtherPublic;
  const auto mismatch = wallet.GetPrivateKey(bytes("pw"));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message,
            "private key does not match stored public key (keystore corrupted)");
}

}  // namespace
