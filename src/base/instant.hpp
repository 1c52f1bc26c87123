// Instants at nanosecond resolution over the whole range of four-digit years, and the
// RFC 3339 text forms the challenge uses.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

struct Instant {
  std::chrono::sys_seconds seconds{};
  std::int32_t nanos = 0;  // 0 to 999'999'999, added to seconds

  friend auto operator<=>(const Instant&, const Instant&) = default;

  static Instant Now();
  static Instant From(std::chrono::system_clock::time_point time);
  Instant operator+(std::chrono::nanoseconds delta) const;
};

// Parses YYYY-MM-DDTH[H]:MM:SS[(.|,)digits](Z|(+|-)hh:mm) with Gregorian range checks.
// The offset may range to 24 hours and 60 minutes, so at either end of the four-digit years
// it can move the instant into year -1 or 10000.
Result<Instant> ParseRfc3339(std::string_view text);

// YYYY-MM-DDTHH:MM:SSZ in UTC; a fraction of a second is dropped, not rounded. A year
// outside 0000 to 9999 gets as many digits as it needs, so its text is never canonical.
std::string FormatUtcSeconds(Instant instant);

}  // namespace base
