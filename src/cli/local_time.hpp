// The time of day in this computer's time zone, as a holder reads it off the clock.
#pragma once

#include <string>

#include "base/instant.hpp"

namespace cli {

// "HH:MM", 24-hour, in the local time zone; "" when the system cannot convert it.
std::string LocalClockText(base::Instant instant);

}  // namespace cli
