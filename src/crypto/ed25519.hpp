// Ed25519 (RFC 8032, pure, no context) over libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace crypto {

inline constexpr std::size_t kEd25519SeedBytes = 32;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519KeyBytes = 64;  // seed followed by public key
inline constexpr std::size_t kEd25519SignatureBytes = 64;

using Ed25519PublicKey = std::array<std::uint8_t, kEd25519PublicKeyBytes>;
using Ed25519Signature = std::array<std::uint8_t, kEd25519SignatureBytes>;

// A public key written as 64 hex digits (either case), or nothing.
std::optional<Ed25519PublicKey> Ed25519PublicKeyFromHex(std::string_view hex);

// The public key that belongs to a 32-byte seed.
base::Result<Ed25519PublicKey> Ed25519PublicKeyFromSeed(
    std::span<const std::uint8_t, kEd25519SeedBytes> seed);

// Signs with the 64-byte key; its public half enters the signature's hash as given.
base::Result<Ed25519Signature> Ed25519Sign(std::span<const std::uint8_t, kEd25519KeyBytes> key,
                                           std::span<const std::uint8_t> message);

bool Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeyBytes> publicKey,
                   std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t, kEd25519SignatureBytes> signature);

}  // namespace crypto
