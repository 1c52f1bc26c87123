// ASCII character classes and digits that text formats share: decimal digits for numbers
// and times, the lower-case hex alphabet for hex text and JSON escapes, the case fold that
// JSON keys are matched under, and the blank around a typed answer or a system file's value.
#pragma once

#include <string_view>

namespace base {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

inline constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A-Z to a-z; every other byte as it is.
inline constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` without the spaces, tabs, carriage returns and line feeds before and after it.
inline constexpr std::string_view TrimBlank(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace base
