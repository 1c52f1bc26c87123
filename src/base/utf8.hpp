// UTF-8 encoding of one code point and the UTF-16 surrogate rules, for the JSON reader and
// the Windows prompt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

// U+FEFF as UTF-8: what editors put before a text they save "with BOM".
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

inline constexpr char32_t kReplacementCharacter = 0xFFFD;  // stands for what cannot be read
inline constexpr char32_t kHighSurrogateFirst = 0xD800;
inline constexpr char32_t kLowSurrogateFirst = 0xDC00;
inline constexpr char32_t kLowSurrogateLast = 0xDFFF;

inline constexpr bool IsHighSurrogate(char32_t unit) {
  return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}
inline constexpr bool IsLowSurrogate(char32_t unit) {
  return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast;
}
// The code point a high and a low surrogate stand for together.
inline constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - kHighSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
}

// Writes the UTF-8 form of `code` (at most U+10FFFF, no surrogates) and returns its length.
inline std::size_t EncodeUtf8(char32_t code, std::array<std::uint8_t, 4>& out) {
  if (code < 0x80) {
    out[0] = static_cast<std::uint8_t>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (code >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | (code >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | (code >> 18));
  out[1] = static_cast<std::uint8_t>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
  return 4;
}

}  // namespace base
