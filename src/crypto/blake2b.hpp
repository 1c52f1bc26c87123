// BLAKE2b-256 (unkeyed, 32-byte digest).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace crypto {

std::array<std::uint8_t, 32> Blake2b256(std::span<const std::uint8_t> data);

}  // namespace crypto
