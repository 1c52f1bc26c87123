// UTF-8 encoding of one code point, for the JSON reader and the Windows prompt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace base {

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
