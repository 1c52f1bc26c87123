/*
 * Checks reading RFC 3339 times, printing them in UTC, and nanosecond arithmetic on the resulting
 * instants. Expected values are built from calendar fields by a small helper, so the parser isn't
 * measured against itself in the parsing cases. Some formatting cases do go through the parser
 * first, to reach values that only an offset can produce.
 */
#include "base/instant.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using base::Instant;

// The fields are taken as UTC and not range-checked here, so callers must pass a real date. `ns`
// is the part within the second, counted forward from it.
Instant utc(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int32_t ns = 0) {
  return {sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s}, ns};
}

// An offset is subtracted to reach UTC: 12:00 at +01:00 is 11:00, and 00:30 at -00:45 is 01:15.
// Offsets up to 24 hours and 60 minutes pass, so midnight at +00:60 is 23:00 the day before. The
// hour may have one digit, a comma may start the fraction, and digits past the ninth are dropped
// without rounding.
TEST(Rfc3339, ParsesAcceptedForms) {
  const struct {
    const char* text;
    Instant expected;
  } cases[] = {
      {"2026-12-15T10:20:30Z", utc(2026, 12, 15, 10, 20, 30)},
      {"2026-12-15T9:20:30Z", utc(2026, 12, 15, 9, 20, 30)},
      {"2026-12-15T10:20:30.5Z", utc(2026, 12, 15, 10, 20, 30, 500'000'000)},
      {"2026-12-15T10:20:30,000000001Z", utc(2026, 12, 15, 10, 20, 30, 1)},
      {"2026-12-15T10:20:30.1234567899999Z", utc(2026, 12, 15, 10, 20, 30, 123'456'789)},
      {"2026-12-15T12:00:00+01:00", utc(2026, 12, 15, 11, 0, 0)},
      {"2026-12-15T00:30:00-00:45", utc(2026, 12, 15, 1, 15, 0)},
      {"2026-12-15T00:00:00+24:00", utc(2026, 12, 14, 0, 0, 0)},
      {"2026-12-15T00:00:00+00:60", utc(2026, 12, 14, 23, 0, 0)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
      {"2000-02-29T00:00:00Z", utc(2000, 2, 29, 0, 0, 0)},
      {"0000-01-01T00:00:00Z", utc(0, 1, 1, 0, 0, 0)},
      {"9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59)},
  };
  for (const auto& c : cases) {
    auto parsed = base::ParseRfc3339(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// These sit just outside what is accepted: an offset of 25 hours or 61 minutes, a second of 60, a
// one-digit minute, a point with no digits after it. 1900 had no 29 February, as a century year is
// a leap year only when divisible by 400.
TEST(Rfc3339, RefusesMalformedOrOutOfRange) {
  for (const char* text : {
           "", "2026-12-15T10:20:30", "2026-12-15T10:20:30z", "2026-12-15t10:20:30Z",
           "2026-12-15 10:20:30Z", "2026-12-15T10:20:30Z ", " 2026-12-15T10:20:30Z",
           "2026-12-15T10:20:30.Z", "2026-12-15T10:20:30+0100", "2026-12-15T10:20:30+1:00",
           "2026-12-15T10:20:30+25:00", "2026-12-15T10:20:30+00:61", "2026-11-31T10:20:30Z",
           "2026-02-29T10:00:00Z", "1900-02-29T10:00:00Z", "2026-13-01T00:00:00Z",
           "2026-00-01T00:00:00Z", "2026-12-00T00:00:00Z", "2026-12-15T24:00:00Z",
           "2026-12-15T23:60:00Z", "2026-12-15T23:00:60Z", "2026-12-15T100:00:00Z",
           "2026-12-15T10:0:00Z", "26-12-15T10:00:00Z", "2026-1-15T10:00:00Z",
           "+2026-12-15T10:00:00Z", "2026-12-15T10:20:30.5", "2026-12-15T10:20:30-",
       }) {
    EXPECT_FALSE(base::ParseRfc3339(text)) << text;
  }
}

TEST(Rfc3339, FormatsUtcWholeSecondsTruncating) {
  EXPECT_EQ(base::FormatUtcSeconds(utc(2026, 1, 2, 3, 4, 5, 999'999'999)), "2026-01-02T03:04:05Z");
  EXPECT_EQ(base::FormatUtcSeconds(utc(7, 1, 2, 3, 4, 5)), "0007-01-02T03:04:05Z");
  EXPECT_EQ(base::FormatUtcSeconds(*base::ParseRfc3339("2026-12-15T12:00:00.75+01:00")),
            "2026-12-15T11:00:00Z");
  // Nanoseconds count forward even before 1970, so dropping the 500 keeps second 59 and doesn't
  // move towards the epoch.
  EXPECT_EQ(base::FormatUtcSeconds(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31T23:59:59Z");
  // An offset can carry either end of the four-digit years one year further.
  EXPECT_EQ(base::FormatUtcSeconds(*base::ParseRfc3339("0000-01-01T00:30:00+01:00")),
            "-001-12-31T23:30:00Z");
  EXPECT_EQ(base::FormatUtcSeconds(*base::ParseRfc3339("9999-12-31T23:59:59-00:01")),
            "10000-01-01T00:00:59Z");
}

// Nanoseconds stay below one second: 999,999,999 plus 1 becomes 0 and carries through to the new
// year. Adding 660 seconds, eleven minutes, leaves them unchanged. Adding -1 to a whole second
// borrows, giving the previous second with 999,999,999.
TEST(Instant, AddsNanosecondsWithCarry) {
  const Instant start = utc(2026, 12, 31, 23, 59, 59, 999'999'999);
  EXPECT_EQ(start + nanoseconds{1}, utc(2027, 1, 1, 0, 0, 0));
  EXPECT_EQ(start + seconds{660}, utc(2027, 1, 1, 0, 10, 59, 999'999'999));
  EXPECT_EQ(utc(2026, 1, 1, 0, 0, 0) + nanoseconds{-1}, utc(2025, 12, 31, 23, 59, 59, 999'999'999));
  EXPECT_LT(start, start + nanoseconds{1});
}

TEST(Instant, FromClockKeepsNanoseconds) {
  const auto t = sys_days{year{2026} / 12 / 15} + seconds{7} + nanoseconds{42};
  // The cast brings the value to the clock's own tick, the type that system_clock::now returns.
  EXPECT_EQ(Instant::From(time_point_cast<system_clock::duration>(t)),
            utc(2026, 12, 15, 0, 0, 7, 42));
}

}  // namespace
