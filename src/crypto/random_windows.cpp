// Secret random bytes on Windows, where the system's generator may keep what it handed out.
#include <array>
#include <cstddef>

#include "crypto/random.hpp"

namespace crypto {
namespace {

// RtlGenRandom may serve a request from a buffer of bytes it made earlier and leave the
// bytes it copied out there: Wine's keeps up to 3 KiB (24 bytes per processor) in its
// advapi32.dll for the life of the process. A request this large, made right after the
// secret's, always makes such a buffer refill over the secret's bytes.
constexpr std::size_t kSystemRandomBufferBytes = 4096;

}  // namespace

void RandomSecretBytes(std::span<std::uint8_t> out) {
  RandomBytes(out);
  // These bytes are drawn only to be thrown away; no secret comes from them.
  std::array<std::uint8_t, kSystemRandomBufferBytes> discarded;
  RandomBytes(discarded);
}

}  // namespace crypto
