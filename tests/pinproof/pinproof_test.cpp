/*
 * Holds the pinproof functions to exact output and to a particular error for each refusal, with
 * fixed keys, identifiers and times so that no test reads the clock. The challenge tests build a
 * value with New, leave it whole or alter it, and hand it to Validate. Which error comes back
 * depends on the order of the checks: identifier first, then the expiry window, then comparison
 * with the text New would give for the same address.
 */
#include "pinproof/pinproof.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/hex.hpp"

namespace {

using namespace std::chrono;
using base::Instant;

// 64 lower-case hex digits, the form Validate accepts; the table below refuses 62, 63 and 66
// digits.
const std::string kId(64, 'a');
const std::string kAddress = "a/" + std::string(64, '1');
const std::string kOtherAddress = "a/" + std::string(64, '2');

// The text must parse, because the result is dereferenced without a check.
Instant at(const char* text) { return *base::ParseRfc3339(text); }

TEST(Address, HashesTheTypedPublicKey) {
  const std::vector<std::uint8_t> zero(32, 0);
  // Literal addresses matter here: the IdentifyWallet test compares against Address itself, so it
  // would not notice a changed hash.
  EXPECT_EQ(pinproof::Address(zero),
            "a/d8908c165dee785924e7421a0fd0418a19d5daeec395fd505a92a0fd3117e428");
  const auto key = base::DecodeHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(pinproof::Address(*key),
            "a/304af458e90e97c841685b8cbbc59b909f3e2cf150df590ada4c81452c29737d");
}

TEST(IdentifyWallet, GivesTheKeyAndItsAddressOrRefusesTheText) {
  const std::string hex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const auto identity = pinproof::IdentifyWallet(hex);
  ASSERT_TRUE(identity);
  EXPECT_EQ(base::EncodeHex(identity->PublicKey), hex);
  EXPECT_EQ(identity->Address, pinproof::Address(identity->PublicKey));
  // In turn: no text, 31 bytes, 33 bytes, and the right length with two characters that are not
  // hex. All four get the same message.
  for (const std::string& bad : {std::string(), hex.substr(2), hex + "00", "zz" + hex.substr(2)}) {
    SCOPED_TRACE(bad);
    const auto refused = pinproof::IdentifyWallet(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "invalid wallet public key");
  }
}

TEST(Notice, NamesTheOperatorThePoolAndTheAddress) {
  // The two escaped bytes are a middle dot in UTF-8. The address goes in as given, even one this
  // short.
  EXPECT_EQ(pinproof::Notice("a/0123"),
            "KELVARO Quenara PPLNS \xC2\xB7 first payout PIN for a/0123\n");
}

TEST(New, BuildsTheCanonicalMessage) {
  // The fraction is dropped, not rounded: 30.999 s becomes 30, not 31.
  const auto c = pinproof::New(kAddress, kId, at("2026-12-15T10:20:30.999Z"));
  EXPECT_EQ(c.ID, kId);
  EXPECT_EQ(c.ExpiresAt, "2026-12-15T10:20:30Z");
  EXPECT_EQ(c.Message,
            "KELVARO | " OPERATOR_DOMAIN " | Quenara PPLNS\n"
            "Authorize creation of the first payout settings PIN.\n"
            "Address: " + kAddress + "\n"
            "Challenge: " + kId + "\n"
            "Expires (UTC): 2026-12-15T10:20:30Z");
  // The same instant written with an offset gives the same text.
  EXPECT_EQ(pinproof::New(kAddress, kId, at("2026-12-15T11:20:30+01:00")), c);
}

TEST(Validate, ChecksIdentifierWindowAndCanonicalForm) {
  const Instant now = at("2026-12-15T10:00:00Z");
  const auto canonical = [&](Instant expiry) { return pinproof::New(kAddress, kId, expiry); };
  // Replaces only ExpiresAt, so Message still says 10:01:00Z. Such a challenge can never be
  // canonical, and the error shows whether the window check stopped it first.
  const auto withExpiry = [&](const char* text) {
    auto c = canonical(now + seconds{60});
    c.ExpiresAt = text;
    return c;
  };
  const auto withId = [&](std::string id) {
    auto c = canonical(now + seconds{60});
    c.ID = id;
    return c;
  };
  const std::string kInvalidId(pinproof::kInvalidChallengeId);
  const std::string kExpired(pinproof::kExpiredChallenge);
  const std::string kMismatch(pinproof::kMismatchedChallenge);

  auto crlf = canonical(now + seconds{60});
  // Each insertion moves the line feed to pos + 1, so the search resumes at pos + 2; from any
  // earlier position it would find the same line feed again and never end.
  for (std::size_t pos = 0; (pos = crlf.Message.find('\n', pos)) != std::string::npos; pos += 2) {
    crlf.Message.insert(pos, "\r");
  }
  auto trailingNewline = canonical(now + seconds{60});
  trailingNewline.Message += "\n";

  // The window is open at now and closed at 660 s: from 10:00:00, an expiry of 10:11:00 passes and
  // one a nanosecond later is expired. One nanosecond after now lies inside, yet is a mismatch
  // because New writes no fraction. Text that cannot be read as a time counts as expired.
  const struct {
    const char* name;
    pinproof::Challenge challenge;
    std::string address;
    std::string expected;  // empty: accepted
  } cases[] = {
      {"one minute ahead", canonical(now + seconds{60}), kAddress, ""},
      {"exactly 660 s ahead", canonical(now + seconds{660}), kAddress, ""},
      {"one nanosecond after now", withExpiry("2026-12-15T10:00:00.000000001Z"), kAddress, kMismatch},
      {"expiry equal to now", canonical(now), kAddress, kExpired},
      {"already expired", canonical(now + seconds{-1}), kAddress, kExpired},
      {"661 s ahead", canonical(now + seconds{661}), kAddress, kExpired},
      {"660 s and 1 ns ahead", withExpiry("2026-12-15T10:11:00.000000001Z"), kAddress, kExpired},
      {"upper-case id", withId(std::string(63, 'a') + "A"), kAddress, kInvalidId},
      {"62 digits", withId(std::string(62, 'a')), kAddress, kInvalidId},
      {"66 digits", withId(std::string(66, 'a')), kAddress, kInvalidId},
      {"odd digits", withId(std::string(63, 'a')), kAddress, kInvalidId},
      {"non-hex", withId(std::string(63, 'a') + "g"), kAddress, kInvalidId},
      {"empty challenge", pinproof::Challenge{}, kAddress, kInvalidId},
      {"offset inside window", withExpiry("2026-12-15T11:01:00+01:00"), kAddress, kMismatch},
      {"fraction inside window", withExpiry("2026-12-15T10:01:00.0Z"), kAddress, kMismatch},
      {"one-digit hour outside window", withExpiry("2026-12-15T9:59:00Z"), kAddress, kExpired},
      {"offset outside window", withExpiry("2026-12-15T12:00:00+01:00"), kAddress, kExpired},
      {"fraction outside window", withExpiry("2026-12-15T11:00:00.0Z"), kAddress, kExpired},
      {"missing zone", withExpiry("2026-12-15T10:01:00"), kAddress, kExpired},
      {"day 31 of a 30-day month", withExpiry("2026-11-31T10:01:00Z"), kAddress, kExpired},
      {"hour 24", withExpiry("2026-12-15T24:00:00Z"), kAddress, kExpired},
      {"CRLF line ends", crlf, kAddress, kMismatch},
      {"trailing line feed", trailingNewline, kAddress, kMismatch},
      {"another wallet", canonical(now + seconds{60}), kOtherAddress, kMismatch},
  };
  for (const auto& c : cases) {
    const auto result = c.challenge.Validate(c.address, now);
    if (c.expected.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message;
    } else {
      // Stops the test on an unexpected success, since the next line reads an error that exists
      // only on failure.
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message, c.expected) << c.name;
    }
  }
}

// In the table 9:59 is already past, so "expired" there does not tell whether the hour was
// readable. Here 9:00:00 is one minute ahead, and the mismatch shows that it parses and fails only
// on its form.
TEST(Validate, OneDigitHourInsideTheWindowIsNotCanonical) {
  const Instant now = at("2026-12-15T08:59:00Z");
  auto c = pinproof::New(kAddress, kId, at("2026-12-15T09:00:00Z"));
  c.ExpiresAt = "2026-12-15T9:00:00Z";
  ASSERT_FALSE(c.Validate(kAddress, now));
  EXPECT_EQ(c.Validate(kAddress, now).error().message, pinproof::kMismatchedChallenge);
}

TEST(Proof, IsOneCompactLine) {
  // Key order, the absence of spaces and the final line feed are all part of the expected text.
  EXPECT_EQ(pinproof::ProofLine({"ab", "cd"}), "{\"public_key\":\"ab\",\"signature\":\"cd\"}\n");
}

}  // namespace
