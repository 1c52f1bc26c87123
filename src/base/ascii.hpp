// ASCII character classes and digits that text formats share: decimal digits for numbers
// and times, the lower-case hex alphabet for hex text and JSON escapes, and the case fold
// that JSON keys are matched under.
#pragma once

namespace base {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

inline constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A-Z to a-z; every other byte as it is.
inline constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace base
