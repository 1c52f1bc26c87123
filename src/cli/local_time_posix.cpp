// The local time from the C library's time-zone rules (TZ, /etc/localtime).
#include <time.h>

#include <array>

#include "cli/local_time.hpp"

namespace cli {

std::string LocalClockText(base::Instant instant) {
  const time_t seconds = static_cast<time_t>(instant.seconds.time_since_epoch().count());
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  std::array<char, 8> text{};
  const std::size_t length = strftime(text.data(), text.size(), "%H:%M", &local);
  return std::string(text.data(), length);
}

}  // namespace cli
