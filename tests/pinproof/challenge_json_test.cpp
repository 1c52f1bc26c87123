/*
 * Checks the one-line JSON for challenges and proofs: what DecodeChallenge accepts and refuses,
 * that text from ChallengeJson decodes to an equal challenge, and the writers' exact output.
 */
#include <gtest/gtest.h>

#include "base/instant.hpp"
#include "pinproof/pinproof.hpp"

namespace {

TEST(DecodeChallenge, ReadsExactlyOneObjectWithKnownKeys) {
  // Key case and the white space around the object do not matter, and the escaped \n becomes a
  // real line feed.
  const auto c = pinproof::DecodeChallenge(
      " {\"Challenge_ID\":\"ab\",\"message\":\"line\\nnext\",\"EXPIRES_AT\":\"x\"} \r\n\t");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ID, "ab");
  EXPECT_EQ(c->Message, "line\nnext");
  EXPECT_EQ(c->ExpiresAt, "x");

  // A bare null is accepted although it is not an object, and gives an empty challenge.
  const auto empty = pinproof::DecodeChallenge("null\n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, pinproof::Challenge{});
}

TEST(DecodeChallenge, RefusesAnythingElse) {
  // The third text puts a byte order mark ahead of a valid object; the last stops before its
  // closing brace.
  for (const char* text : {
           "", "  \n", "\xEF\xBB\xBF{}", "{\"not a field\":\"x\"}", "{\"message\":1}",
           "{}{}", "{} x", "[]", "\"text\"", "1", "true", "false", "{\"message\":\"a\"",
       }) {
    EXPECT_FALSE(pinproof::DecodeChallenge(text)) << text;
  }
}

TEST(ChallengeJson, RoundTrips) {
  const auto issued = pinproof::New("a/" + std::string(64, 'f'), std::string(64, '0'),
                                    *base::ParseRfc3339("2026-12-15T10:00:00Z"));
  const std::string text = pinproof::ChallengeJson(issued);
  EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line: the message's line feeds are escaped
  EXPECT_EQ(pinproof::DecodeChallenge(text).value(), issued);
}

// Exact lines: the readers ignore key case, so only these show a writer's keys are right.
TEST(Writers, WriteOneCompactLineInFieldOrder) {
  EXPECT_EQ(pinproof::ProofLine({"0a", "1b"}), "{\"public_key\":\"0a\",\"signature\":\"1b\"}\n");
  EXPECT_EQ(pinproof::ChallengeJson({"id", "a\nb \"c\"", "t"}),
            "{\"challenge_id\":\"id\",\"message\":\"a\\nb \\\"c\\\"\",\"expires_at\":\"t\"}\n");
}

}  // namespace
