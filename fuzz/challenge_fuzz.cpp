// The challenge reader and validator. Arbitrary text: whatever reads writes back to the same
// record, and a challenge accepted for the fixed wallet and moment is accepted over its whole
// window and refused just outside it. Fuzz-chosen wallet, identifier and expiry: what New
// issues reads back unchanged and validates exactly inside its window, and only for its own
// wallet and its lower-case identifier.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "base/instant.hpp"
#include "check.hpp"
#include "crypto/ed25519.hpp"
#include "fixed_run.hpp"
#include "pinproof/pinproof.hpp"

namespace {

using namespace std::chrono;
using fuzz::Check;

constexpr std::string_view kInvalidId = pinproof::kInvalidChallengeId;
constexpr std::string_view kExpired = pinproof::kExpiredChallenge;
constexpr std::string_view kMismatch = pinproof::kMismatchedChallenge;

// The expiry text has a four-digit year, so these are the first and last seconds it can name.
const sys_seconds kFirstSecond = sys_days{year{0} / 1 / 1};
const sys_seconds kLastSecond =
    sys_days{year{9999} / 12 / 31} + hours{23} + minutes{59} + seconds{59};

bool refusedWith(const base::Result<void>& outcome, std::string_view message) {
  return !outcome && outcome.error().message == message;
}

void checkText(std::string_view text) {
  const auto challenge = pinproof::DecodeChallenge(text);
  if (!challenge) return;
  // Decoded texts are well-formed UTF-8 with their escapes resolved: writing them changes nothing.
  const auto reread = pinproof::DecodeChallenge(pinproof::ChallengeJson(*challenge));
  Check(reread && *reread == *challenge, "a decoded challenge writes and reads back unchanged");

  const std::string& address = fuzz::FixedAddress();
  const auto outcome = challenge->Validate(address, fuzz::kNow);
  if (!outcome) {
    const std::string& message = outcome.error().message;
    Check(message == kInvalidId || message == kExpired || message == kMismatch,
          "a refused challenge gets one of the validator's messages");
    return;
  }
  const auto expiry = base::ParseRfc3339(challenge->ExpiresAt);
  Check(expiry.has_value(), "an accepted challenge has a readable expiry");
  Check(challenge->Validate(address, *expiry + nanoseconds{-1}).has_value(),
        "an accepted challenge is still accepted a nanosecond before its expiry");
  Check(challenge->Validate(address, *expiry + -pinproof::kMaxLifetime).has_value(),
        "an accepted challenge is accepted from the start of its longest window");
  Check(refusedWith(challenge->Validate(address, *expiry), kExpired),
        "an accepted challenge is refused at its expiry");
  const base::Instant tooEarly = *expiry + -pinproof::kMaxLifetime + nanoseconds{-1};
  Check(refusedWith(challenge->Validate(address, tooEarly), kExpired),
        "an accepted challenge is refused before its longest window");
}

std::vector<std::uint8_t> takeBytes(FuzzedDataProvider& input, std::size_t count) {
  auto bytes = input.ConsumeBytes<std::uint8_t>(count);
  bytes.resize(count);
  return bytes;
}

void checkIssued(FuzzedDataProvider& input) {
  auto publicKey = takeBytes(input, crypto::kEd25519PublicKeyBytes);
  const std::string address = pinproof::Address(publicKey);
  const std::string id = base::EncodeHex(takeBytes(input, pinproof::kChallengeIdBytes));
  const base::Instant expiry{
      sys_seconds{seconds{input.ConsumeIntegralInRange<std::int64_t>(
          kFirstSecond.time_since_epoch().count(), kLastSecond.time_since_epoch().count())}},
      input.ConsumeIntegralInRange<std::int32_t>(0, 999'999'999)};

  const auto issued = pinproof::New(address, id, expiry);
  const auto read = pinproof::DecodeChallenge(pinproof::ChallengeJson(issued));
  Check(read && *read == issued, "an issued challenge reads back unchanged");

  // The written expiry drops the fraction of a second: the window ends on the whole second.
  const base::Instant end{expiry.seconds, 0};
  const nanoseconds lead{input.ConsumeIntegralInRange<std::int64_t>(
      1, duration_cast<nanoseconds>(pinproof::kMaxLifetime).count())};
  const base::Instant moment = end + -lead;
  Check(read->Validate(address, moment).has_value(),
        "an issued challenge is accepted in its window");
  Check(refusedWith(read->Validate(address, end), kExpired),
        "an issued challenge is refused at its expiry");
  Check(refusedWith(read->Validate(address, end + -pinproof::kMaxLifetime + nanoseconds{-1}),
                    kExpired),
        "an issued challenge is refused before its longest window");

  publicKey[input.ConsumeIntegralInRange<std::size_t>(0, publicKey.size() - 1)] ^=
      static_cast<std::uint8_t>(1u << input.ConsumeIntegralInRange(0, 7));
  Check(refusedWith(read->Validate(pinproof::Address(publicKey), moment), kMismatch),
        "an issued challenge is refused for another wallet");

  if (std::any_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'f'; })) {
    pinproof::Challenge upper = *read;
    std::transform(id.begin(), id.end(), upper.ID.begin(), [](char c) {
      return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    Check(refusedWith(upper.Validate(address, moment), kInvalidId),
          "an identifier with upper-case digits is refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InitCrypto();
  checkText({reinterpret_cast<const char*>(data), size});
  FuzzedDataProvider input(data, size);
  checkIssued(input);
  return 0;
}
