/*
 * Converts bytes to lower-case hex and back. The plain and the secret entry points share one
 * encoder and one decoder template, so they differ only in the container that holds the result.
 * Decoding stops at the first error and returns that instead of a partial buffer.
 */
#include "base/hex.hpp"

#include <cstdio>

#include "base/ascii.hpp"

namespace base {
namespace {

Error invalidByte(char c) {
  char text[48];
  // The cast keeps a byte such as 0xE9 from being sign-extended, so it prints as U+00E9.
  std::snprintf(text, sizeof text, "invalid byte: U+%04X", static_cast<unsigned char>(c));
  return Error{text};
}

// Decodes into any byte container with resize() and data(); the first error wins,
// checking each pair before the length so "zz1" names the bad byte.
template <class Bytes>
Result<Bytes> decodeInto(std::string_view text) {
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]);
    if (high < 0) return std::unexpected(invalidByte(text[i]));
    const int low = HexDigitValue(text[i + 1]);
    if (low < 0) return std::unexpected(invalidByte(text[i + 1]));
    // For "a7", high is 10 and low is 7, giving 10 << 4 | 7 = 167.
    out.data()[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // The loop never looks at the last character of an odd text: "abz" reports the z, "abc" the
  // length.
  if (text.size() % 2 != 0) {
    if (HexDigitValue(text.back()) < 0) return std::unexpected(invalidByte(text.back()));
    return Fail("odd length hex string");
  }
  return out;
}

void encodeTo(std::span<const std::uint8_t> bytes, char* out) {
  for (const std::uint8_t b : bytes) {
    *out++ = kLowerHexDigits[b >> 4];
    *out++ = kLowerHexDigits[b & 0x0f];
  }
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string EncodeHex(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2, '\0');
  encodeTo(bytes, text.data());
  return text;
}

SecretBuffer EncodeHexSecret(std::span<const std::uint8_t> bytes) {
  SecretBuffer text(bytes.size() * 2);
  encodeTo(bytes, reinterpret_cast<char*>(text.data()));
  return text;
}

Result<std::vector<std::uint8_t>> DecodeHex(std::string_view text) {
  return decodeInto<std::vector<std::uint8_t>>(text);
}

Result<SecretBuffer> DecodeHexSecret(std::string_view text) {
  return decodeInto<SecretBuffer>(text);
}

}  // namespace base
