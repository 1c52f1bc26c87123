/*
 * Checks that hex text is written in lower case, read in either case, and refused with an exact
 * message when malformed, for plain bytes and secrets alike.
 */
#include "base/hex.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Hex, EncodesLowerCase) {
  const std::vector<std::uint8_t> bytes{0x00, 0xAB, 0x7f, 0xff};
  EXPECT_EQ(base::EncodeHex(bytes), "00ab7fff");
  EXPECT_EQ(base::EncodeHex({}), "");
}

TEST(Hex, DecodesEitherCase) {
  const std::vector<std::uint8_t> expected{0xab, 0xcd, 0x01};
  EXPECT_EQ(base::DecodeHex("abcd01").value(), expected);
  EXPECT_EQ(base::DecodeHex("ABcD01").value(), expected);
  EXPECT_TRUE(base::DecodeHex("").value().empty());
}

// A bad character is reported ahead of an odd length: "zz1" has three characters, yet the message
// names its first z, while "abc" has only valid digits and fails on length. No prefix is skipped,
// so "0x12" fails at the x.
TEST(Hex, RefusesMalformedText) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc", "odd length hex string"},
      {"0g", "invalid byte: U+0067"},
      {"zz1", "invalid byte: U+007A"},
      {"12 4", "invalid byte: U+0020"},
      {"1", "odd length hex string"},
      {"x", "invalid byte: U+0078"},
      {"0x12", "invalid byte: U+0078"},
  };
  for (const auto& c : cases) {
    auto decoded = base::DecodeHex(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().message, c.message) << c.text;
  }
}

TEST(Hex, DecodesSecretsIntoSecretBuffer) {
  auto secret = base::DecodeHexSecret("00FF10");
  ASSERT_TRUE(secret);
  ASSERT_EQ(secret->size(), 3u);
  EXPECT_EQ(secret->data()[1], 0xff);
  EXPECT_FALSE(base::DecodeHexSecret("0"));
}

}  // namespace
