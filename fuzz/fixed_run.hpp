// The wallet and the moment that the challenge and signing targets share: the clock never
// moves, so a seed challenge issued for this wallet and window stays valid for good.
#pragma once

#include <chrono>
#include <string>

#include "base/hex.hpp"
#include "base/instant.hpp"
#include "crypto_ready.hpp"
#include "pinproof/pinproof.hpp"
#include "test_keys.hpp"

namespace fuzz {

// 2030-01-01T12:00:00Z; the seeds expire five minutes later.
inline const base::Instant kNow{
    std::chrono::sys_days{std::chrono::year{2030} / 1 / 1} + std::chrono::hours{12}, 0};

// The address of the RFC 8032 test-1 key pair (test_support::kSeed, kPublic).
inline const std::string& FixedAddress() {
  static const std::string address = [] {
    InitCrypto();
    return pinproof::Address(base::DecodeHex(test_support::kPublic).value());
  }();
  return address;
}

}  // namespace fuzz
