// RFC 3339 date-times. Arbitrary text: what parses formats to UTC text that parses to the
// same second, and a canonical text formats back to itself. Fuzz-chosen fields: the parser
// accepts exactly the valid ones and agrees with the C library's timegm on the instant.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "base/instant.hpp"
#include "check.hpp"

namespace {

using namespace std::chrono;
using fuzz::Check;

constexpr std::size_t kCanonicalLength = 20;  // YYYY-MM-DDTHH:MM:SSZ

// UTC text has a four-digit year; an offset can carry a parsed instant past either end.
const sys_seconds kFirstSecond = sys_days{year{0} / 1 / 1};
const sys_seconds kLastSecond =
    sys_days{year{9999} / 12 / 31} + hours{23} + minutes{59} + seconds{59};

void checkText(std::string_view text) {
  const auto parsed = base::ParseRfc3339(text);
  if (!parsed) return;
  Check(parsed->nanos >= 0 && parsed->nanos < 1'000'000'000, "the fraction is under one second");
  if (parsed->seconds < kFirstSecond || parsed->seconds > kLastSecond) return;

  const std::string formatted = base::FormatUtcSeconds(*parsed);
  Check(formatted.size() == kCanonicalLength, "UTC text has the canonical length");
  const auto reparsed = base::ParseRfc3339(formatted);
  Check(reparsed && *reparsed == base::Instant{parsed->seconds, 0},
        "formatted text parses to the same whole second");
  // Twenty characters ending in Z leave no room for a fraction or a one-digit hour.
  if (text.size() == kCanonicalLength && text.back() == 'Z') {
    Check(formatted == text, "a canonical date-time formats back to itself");
  }
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

void checkFields(FuzzedDataProvider& input) {
  const int y = input.ConsumeIntegralInRange(0, 9999);
  const int mo = input.ConsumeIntegralInRange(0, 13);
  const int d = input.ConsumeIntegralInRange(0, 32);
  const int h = input.ConsumeIntegralInRange(0, 25);
  const int mi = input.ConsumeIntegralInRange(0, 61);
  const int s = input.ConsumeIntegralInRange(0, 61);
  const int hourDigits = h < 10 && input.ConsumeBool() ? 1 : 2;
  const char separator = input.ConsumeBool() ? '.' : ',';
  std::string fraction(input.ConsumeIntegralInRange<std::size_t>(0, 12), '0');
  for (char& digit : fraction) digit = static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9));
  const int offsetSign = input.ConsumeIntegralInRange(-1, 1);  // 0 writes Z
  const int oh = input.ConsumeIntegralInRange(0, 25);
  const int om = input.ConsumeIntegralInRange(0, 61);

  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02d-%02dT%0*d:%02d:%02d", y, mo, d, hourDigits, h, mi, s);
  std::string text = head;
  if (!fraction.empty()) text.append(1, separator).append(fraction);
  if (offsetSign == 0) {
    text += 'Z';
  } else {
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offsetSign < 0 ? '-' : '+', oh, om);
    text += offset;
  }

  const bool valid = mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h <= 23 &&
                     mi <= 59 && s <= 59 && (offsetSign == 0 || (oh <= 24 && om <= 60));
  const auto parsed = base::ParseRfc3339(text);
  Check(parsed.has_value() == valid, "exactly the valid date-times parse");
  if (!parsed) return;

  std::tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = h;
  fields.tm_min = mi;
  fields.tm_sec = s;
  const std::int64_t utc =
      static_cast<std::int64_t>(timegm(&fields)) - offsetSign * (oh * 3600 + om * 60);
  std::int32_t nanos = 0;
  for (std::size_t i = 0; i < 9; ++i)
    nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  Check(parsed->seconds.time_since_epoch().count() == utc, "the instant agrees with timegm");
  Check(parsed->nanos == nanos, "the fraction keeps its first nine digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkText({reinterpret_cast<const char*>(data), size});
  FuzzedDataProvider input(data, size);
  checkFields(input);
  return 0;
}
