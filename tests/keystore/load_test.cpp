/*
 * Checks how a wallet is read from JSON and written back. Text goes through LoadFromText, or by
 * way of a temporary file through LoadFromFile, which names the file in its errors. Reading is
 * lenient about key case, unknown fields and repeated sections, so Encode is held to exact text as
 * well as to a round trip. MayHoldSealedKey is checked beside what the loader makes of the same
 * text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file.hpp"
#include "keystore/keystore.hpp"
#include "../support/same_wallet.hpp"
#include "../support/test_keys.hpp"
#include "../support/temp_dir.hpp"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// A member without the enclosing braces, for tests to splice into an object. Its nonce "n" and
// ciphertext "c" are not hex, yet wallets holding it load, so loading does not decode them.
const std::string kCrypto =
    R"("crypto":{"cipher":"aes-256-gcm","kdf":"argon2id","kdf_params":{"time":1,"memory":64,"threads":1,"salt":"00"},"nonce":"n","ciphertext":"c"})";

class LoadTest : public ::testing::Test {
 protected:
  // Returns the path of a new file, w0.json, then w1.json and so on, so no case reads what an
  // earlier one wrote.
  std::string write(const std::string& content) {
    return dir_.Write("w" + std::to_string(count_++) + ".json", content);
  }
  test_support::TempDir dir_{"keystore_load"};
  int count_ = 0;
};

TEST_F(LoadTest, LoadsAndReportsEachFailure) {
  // Version 0 counts as missing, while -1 and 7 load. The private key is required only without a
  // crypto section, and a null section counts as none. Keys such as "x" and "y" load too, since
  // their hex is not checked at this stage.
  const struct {
    std::string content;
    std::string error;  // with %s for the path; empty: loads
  } cases[] = {
      {clearWallet(), ""},
      {R"({"version":-1,"private_key":"x","public_key":"y"})", ""},
      {R"({"version":7,"key_type":3,"private_key":"x","public_key":"y","not a field":[{"a":[]}]})", ""},
      {R"({"VERSION":1,"Private_Key":"x","public_key":"y"})", ""},
      {"{" + kCrypto + R"(,"version":1,"public_key":"y"})", ""},
      {R"({"key_type":0,"private_key":"x","public_key":"y"})",
       "invalid keystore file '%s': missing version field"},
      {R"({"version":0,"private_key":"x","public_key":"y"})",
       "invalid keystore file '%s': missing version field"},
      {R"({"version":1,"private_key":"x"})", "invalid keystore file '%s': missing public_key"},
      {"{" + kCrypto + R"(,"version":1})", "invalid keystore file '%s': missing public_key"},
      {R"({"version":1,"public_key":"y"})",
       "invalid keystore file '%s': unencrypted keystore missing private_key"},
      {R"({"version":1,"crypto":null,"public_key":"y"})",
       "invalid keystore file '%s': unencrypted keystore missing private_key"},
  };
  for (const auto& c : cases) {
    const auto path = write(c.content);
    const auto loaded = keystore::LoadFromFile(path);
    if (c.error.empty()) {
      EXPECT_TRUE(loaded) << c.content << ": " << loaded.error().message;
      continue;
    }
    std::string expected = c.error;
    // Swaps the two characters of %s for this case's path. Each message in the table needs the
    // marker: without it find gives npos and replace throws.
    expected.replace(expected.find("%s"), 2, path);
    ASSERT_FALSE(loaded) << c.content;
    EXPECT_EQ(loaded.error().message, expected);
  }
}

TEST_F(LoadTest, ParseFailuresNameTheFile) {
  // None of these has a public_key, yet the error is about parsing, so the whole text is parsed
  // before required fields are looked for. Numbers must be integers that fit their field, which
  // rules out 1.0, 256 threads and a time of -1.
  for (const char* content : {R"({"version":1.0})", R"({"version":"1"})",
                              R"({"version":1,"crypto":{"kdf_params":{"threads":256}}})",
                              R"({"version":1,"crypto":{"kdf_params":{"time":-1}}})",
                              R"({"version":1} x)", R"({"version":1}{})", ""}) {
    const auto path = write(content);
    const auto loaded = keystore::LoadFromFile(path);
    ASSERT_FALSE(loaded) << content;
    EXPECT_TRUE(loaded.error().message.starts_with("can't parse keystore file '" + path + "': "))
        << loaded.error().message;
  }
}

TEST_F(LoadTest, ReadFailuresNameTheFileAndTheSystemReason) {
  const auto missing = dir_.Path("missing.json");
  auto loaded = keystore::LoadFromFile(missing);
  ASSERT_FALSE(loaded);
  // The file layer's own message, whose reason text is the system's.
  EXPECT_EQ(loaded.error().message,
            "can't read keystore file '" + missing + "': " + base::ReadWholeFile(missing, 1).error().message);

  // White space after the object is valid JSON, so size alone makes this wallet fail: it is over
  // the limit by the length of clearWallet().
  const auto large = write(clearWallet() + std::string(keystore::kMaxKeystoreBytes, ' '));
  loaded = keystore::LoadFromFile(large);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().message.starts_with("can't read keystore file '" + large + "'"));
  // A device that never ends: the load has to give up by itself, as no end of file will stop it.
  EXPECT_FALSE(keystore::LoadFromFile("/dev/zero"));
}

TEST(LoadFromText, RepeatedAndNullCryptoSections) {
  // A later null makes the section absent; a later object merges into the earlier one.
  const std::string head = R"({"version":1,"public_key":"y",)";
  // With the section gone the wallet counts as unencrypted, so it needs the private_key to load.
  auto k = keystore::LoadFromText("w", head + kCrypto + R"(,"crypto":null,"private_key":"x"})");
  ASSERT_TRUE(k);
  EXPECT_FALSE(k->Crypto);

  k = keystore::LoadFromText("w", head + kCrypto + R"(,"crypto":{"nonce":"m","kdf_params":{"salt":"01"}}})");
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->Crypto);
  // The nonce and salt come from the second object; the ciphertext and, inside kdf_params, the
  // memory stay from the first, so the merge reaches nested objects.
  EXPECT_EQ(k->Crypto->Nonce, "m");
  EXPECT_EQ(k->Crypto->Ciphertext, "c");
  EXPECT_EQ(k->Crypto->KDFParams.Salt, "01");
  EXPECT_EQ(k->Crypto->KDFParams.Memory, 64u);
}

// The wallet's schema names every field of the layout, the crypto record's among them.
TEST(LoadFromText, ReadsEveryFieldOfTheWalletLayout) {
  // The values all differ from one another, so two fields mixed up would make the comparison fail.
  const auto loaded = keystore::LoadFromText("w", R"({"version":1,"key_type":-2,"private_key":"pk",
      "public_key":"pub","holder_id":"id","hint":"h",
      "crypto":{"cipher":"aes-256-gcm","kdf":"argon2id","nonce":"n","ciphertext":"c",
                "kdf_params":{"time":3,"memory":65536,"threads":4,"salt":"s"}}})");
  ASSERT_TRUE(loaded) << loaded.error().message;
  keystore::Keystore expected;
  expected.Version = 1;
  expected.KeyType = -2;
  expected.Crypto = keystore::CryptoData{"aes-256-gcm", "argon2id", {3, 65536, 4, "s"}, "n", "c"};
  expected.PrivateKey = base::SecretBuffer(std::string_view("pk"));
  expected.PublicKey = "pub";
  expected.HolderID = "id";
  expected.Hint = "h";
  EXPECT_PRED2(sameWallet, *loaded, expected);
}

// The signer starts libgcrypt before anything is decoded, and only for the wallets this
// names: every text that loads with a crypto record must be among them, however it spells
// the record's key.
TEST(MayHoldSealedKey, NamesEveryTextThatLoadsSealed) {
  const std::string record = kCrypto.substr(kCrypto.find(':'));  // the value, colon first
  const std::string tail = R"(,"version":1,"public_key":"y"})";
  const struct {
    std::string text;
    bool sealed;  // loads with a crypto record
    // May be true for a wallet without a crypto record, as with a hint that says Crypto or holds
    // an escape, but must be true whenever sealed is.
    bool may;
  } cases[] = {
      {"{" + kCrypto + tail, true, true},
      {R"({"CrYpTO")" + record + tail, true, true},
      {R"({"\u0063rypto")" + record + tail, true, true},
      {R"({"cr\u0059pto")" + record + tail, true, true},
      {clearWallet(), false, false},
      {R"({"version":1,"private_key":"x","public_key":"y","hint":"Crypto savings"})", false, true},
      {R"({"version":1,"private_key":"x","public_key":"y","hint":"a\tb"})", false, true},
  };
  for (const auto& c : cases) {
    const auto loaded = keystore::LoadFromText("w", c.text);
    ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().message;
    EXPECT_EQ(loaded->Crypto.has_value(), c.sealed) << c.text;
    EXPECT_EQ(keystore::MayHoldSealedKey(c.text), c.may) << c.text;
  }
}

// The exact text, so a misspelt or mis-cased key cannot hide behind a reader that ignores case.
TEST(Encode, WritesTheWalletLayout) {
  keystore::Keystore k;
  k.Version = 1;
  k.PublicKey = "pub";
  k.PrivateKey = base::SecretBuffer(std::string_view("priv"));
  k.Hint = "a \"quoted\" hint";
  // With no crypto record the crypto key is left out; key_type and holder_id are written even when
  // 0 and empty.
  EXPECT_EQ(keystore::Encode(k).view(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"key_type\": 0,\n"
            "  \"private_key\": \"priv\",\n"
            "  \"public_key\": \"pub\",\n"
            "  \"holder_id\": \"\",\n"
            "  \"hint\": \"a \\\"quoted\\\" hint\"\n"
            "}\n");

  // An empty private key and an empty hint are left out, unlike the empty holder_id.
  k.PrivateKey.clear();
  k.Hint.clear();
  k.Crypto = keystore::CryptoData{"aes-256-gcm", "argon2id", {3, 65536, 4, "0011"}, "nn", "cc"};
  EXPECT_EQ(keystore::Encode(k).view(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"key_type\": 0,\n"
            "  \"crypto\": {\n"
            "    \"cipher\": \"aes-256-gcm\",\n"
            "    \"kdf\": \"argon2id\",\n"
            "    \"kdf_params\": {\n"
            "      \"time\": 3,\n"
            "      \"memory\": 65536,\n"
            "      \"threads\": 4,\n"
            "      \"salt\": \"0011\"\n"
            "    },\n"
            "    \"nonce\": \"nn\",\n"
            "    \"ciphertext\": \"cc\"\n"
            "  },\n"
            "  \"public_key\": \"pub\",\n"
            "  \"holder_id\": \"\"\n"
            "}\n");
}

TEST(Encode, WritesWhatLoadReads) {
  keystore::Keystore k;
  k.Version = 1;
  k.PublicKey = kPublic;
  k.PrivateKey = base::SecretBuffer(std::string_view(kSeed + kPublic));
  k.Hint = "a \"quoted\" hint";
  // The encoded temporary lives to the end of this statement, so the view into it holds during the
  // load.
  auto back = keystore::LoadFromText("w", keystore::Encode(k).view());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_PRED2(sameWallet, *back, k);

  k.PrivateKey.clear();
  k.Crypto = keystore::CryptoData{"aes-256-gcm", "argon2id", {3, 65536, 4, "0011"}, "nn", "cc"};
  back = keystore::LoadFromText("w", keystore::Encode(k).view());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_PRED2(sameWallet, *back, k);
}

}  // namespace
