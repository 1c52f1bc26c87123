// ASCII character classes and digits that text formats share: decimal digits for numbers
// and times, the lower-case hex alphabet for hex text and JSON escapes.
#pragma once

namespace base {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

inline constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace base
