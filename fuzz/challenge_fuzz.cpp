// Feeds arbitrary bytes to the challenge reader and validator, and to the date-time parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/instant.hpp"
#include "crypto/init.hpp"
#include "pinproof/pinproof.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = crypto::InitLibrary().has_value();
  if (!ready) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)base::ParseRfc3339(text);
  const auto challenge = pinproof::DecodeChallenge(text);
  if (challenge) {
    const auto now = base::Instant::From(std::chrono::system_clock::now());
    (void)challenge->Validate("a/" + std::string(64, '0'), now);
  }
  return 0;
}
