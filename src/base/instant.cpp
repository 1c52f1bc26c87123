/*
 * Reads the clock, shifts instants by a duration, and converts them from RFC 3339 text and to UTC
 * text. An instant is a whole second plus a nanosecond part that counts forward, also before 1970,
 * so the conversions round seconds down rather than towards zero. The parser walks one position
 * through the text with small helpers that advance it only on a match, then checks the ranges and
 * applies the offset.
 */
#include "base/instant.hpp"

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#endif

#include <algorithm>
#include <charconv>

#include "base/ascii.hpp"

namespace base {
namespace {

using namespace std::chrono;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Reads exactly `count` digits at `pos`, advancing it.
bool fixedDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  // The position never passes the end of the text, so this subtraction cannot wrap.
  if (text.size() - pos < count) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsDigit(text[pos + i])) return false;
    value = value * 10 + (text[pos + i] - '0');
  }
  pos += count;
  return true;
}

// Appends `value` in decimal, padded with zeros to `width` characters, a minus sign among
// them (printf's "%0*d"; printf itself would be the run's only use of stdio's machinery).
void appendPadded(std::string& text, int value, int width) {
  char digits[16];
  const long magnitude = value < 0 ? -static_cast<long>(value) : value;
  char* const end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  // The sign counts towards the width: -5 at width 4 has length 2, gets two zeros and becomes
  // "-005".
  const auto length = static_cast<int>(end - digits) + (value < 0 ? 1 : 0);
  if (value < 0) text += '-';
  text.append(static_cast<std::size_t>(std::max(width - length, 0)), '0');
  text.append(digits, static_cast<std::size_t>(end - digits));
}

bool literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Instant Instant::Now() {
#ifdef __linux__
  // A run reads the clock about twice. The first read through the vDSO would map its two
  // data pages, a page fault each, which costs more than both system calls.
  timespec now{};
  if (syscall(SYS_clock_gettime, CLOCK_REALTIME, &now) == 0) {
    return {sys_seconds{std::chrono::seconds{now.tv_sec}}, static_cast<std::int32_t>(now.tv_nsec)};
  }
#endif
  return From(system_clock::now());
}

Instant Instant::From(system_clock::time_point time) {
  const auto ns = time_point_cast<nanoseconds>(time);
  // Rounding down keeps the remainder non-negative: a quarter second before 1970 becomes second -1
  // and 750'000'000 ns.
  const auto secs = floor<std::chrono::seconds>(ns);
  return {secs, static_cast<std::int32_t>((ns - secs).count())};
}

Instant Instant::operator+(nanoseconds delta) const {
  // Splitting the delta into whole seconds and a remainder first keeps this sum under two seconds
  // either way, so it cannot overflow.
  const std::int64_t total = nanos + delta.count() % kNanosPerSecond;
  std::int64_t carry = delta.count() / kNanosPerSecond + total / kNanosPerSecond;
  std::int64_t rest = total % kNanosPerSecond;
  // Division truncates towards zero, so a negative rest borrows a second. With nanos 200'000'000
  // and a delta of -500 ms, the total is -300'000'000, the rest becomes 700'000'000 and the carry
  // -1.
  if (rest < 0) {
    rest += kNanosPerSecond;
    --carry;
  }
  return {seconds + std::chrono::seconds{carry}, static_cast<std::int32_t>(rest)};
}

Result<Instant> ParseRfc3339(std::string_view text) {
  const auto bad = [] { return Fail("invalid RFC 3339 date-time"); };
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!fixedDigits(text, pos, 4, y) || !literal(text, pos, '-') ||
      !fixedDigits(text, pos, 2, mo) || !literal(text, pos, '-') ||
      !fixedDigits(text, pos, 2, d) || !literal(text, pos, 'T')) {
    return bad();
  }
  // The hour takes one or two digits.
  if (!fixedDigits(text, pos, 1, h)) return bad();
  if (pos < text.size() && IsDigit(text[pos])) h = h * 10 + (text[pos++] - '0');
  if (!literal(text, pos, ':') || !fixedDigits(text, pos, 2, mi) || !literal(text, pos, ':') ||
      !fixedDigits(text, pos, 2, s)) {
    return bad();
  }

  std::int32_t nanos = 0;
  // The separator is consumed only when a digit follows, so "00.Z" leaves the point in place and
  // fails at the offset below.
  if (pos + 1 < text.size() && (text[pos] == '.' || text[pos] == ',') && IsDigit(text[pos + 1])) {
    ++pos;
    std::int32_t scale = 100'000'000;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
      nanos += (text[pos] - '0') * scale;  // digits past the ninth add nothing
      scale /= 10;
    }
  }

  int offsetMinutes = 0;
  if (literal(text, pos, 'Z')) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos++] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!fixedDigits(text, pos, 2, oh) || !literal(text, pos, ':') ||
        !fixedDigits(text, pos, 2, om) || oh > 24 || om > 60) {
      return bad();
    }
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return bad();
  }
  // Nothing may follow the offset, not even a space.
  if (pos != text.size()) return bad();

  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  // The calendar check knows month lengths and leap years, so 30 February fails here; a leap
  // second written as 60 is refused too.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return bad();

  const sys_seconds local =
      sys_days{date} + hours{h} + minutes{mi} + std::chrono::seconds{s};
  // Local time is ahead of UTC for a positive offset, hence the subtraction: 01:30+02:00 is 23:30
  // UTC on the day before.
  return Instant{local - minutes{offsetMinutes}, nanos};
}

std::string FormatUtcSeconds(Instant instant) {
  // Rounding down to the day keeps the time of day non-negative for instants before 1970.
  const auto dayStart = floor<days>(instant.seconds);
  const year_month_day date{dayStart};
  const hh_mm_ss time{instant.seconds - dayStart};
  std::string text;
  appendPadded(text, static_cast<int>(date.year()), 4);
  text += '-';
  appendPadded(text, static_cast<int>(static_cast<unsigned>(date.month())), 2);
  text += '-';
  appendPadded(text, static_cast<int>(static_cast<unsigned>(date.day())), 2);
  text += 'T';
  appendPadded(text, static_cast<int>(time.hours().count()), 2);
  text += ':';
  appendPadded(text, static_cast<int>(time.minutes().count()), 2);
  text += ':';
  appendPadded(text, static_cast<int>(time.seconds().count()), 2);
  text += 'Z';
  return text;
}

}  // namespace base
