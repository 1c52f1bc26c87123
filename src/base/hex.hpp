// Hex text: either case in, lower case out, two digits per byte, high nibble first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"

namespace base {

// The value of one hex digit of either case, or -1.
int HexDigitValue(char c);

std::string EncodeHex(std::span<const std::uint8_t> bytes);

// For key material: the text never sits outside a SecretBuffer.
SecretBuffer EncodeHexSecret(std::span<const std::uint8_t> bytes);

Result<std::vector<std::uint8_t>> DecodeHex(std::string_view text);

// For key material: the decoded bytes never sit outside a SecretBuffer.
Result<SecretBuffer> DecodeHexSecret(std::string_view text);

}  // namespace base
