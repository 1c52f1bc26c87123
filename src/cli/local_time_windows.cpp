// The local time from the time zone set in Windows, with its daylight-saving rules.
#include <windows.h>

#include <array>
#include <cstdio>

#include "cli/local_time.hpp"

namespace cli {
namespace {

// FILETIME counts 100 ns from 1601-01-01; Unix time starts 11644473600 s later.
constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;

}  // namespace

std::string LocalClockText(base::Instant instant) {
  const std::int64_t units =
      (instant.seconds.time_since_epoch().count() + kUnixEpochInFileTimeSeconds) *
      kFileTimeUnitsPerSecond;
  ULARGE_INTEGER value{};
  value.QuadPart = static_cast<ULONGLONG>(units);
  const FILETIME utcFile{value.LowPart, value.HighPart};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&utcFile, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return {};
  }
  std::array<char, 8> text{};
  const int length = std::snprintf(text.data(), text.size(), "%02u:%02u",
                                   static_cast<unsigned>(local.wHour),
                                   static_cast<unsigned>(local.wMinute));
  return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace cli
