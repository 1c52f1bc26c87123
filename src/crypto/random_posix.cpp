// Secret random bytes on Linux: getrandom writes them straight into the caller's buffer.
#include "crypto/random.hpp"

namespace crypto {

void RandomSecretBytes(std::span<std::uint8_t> out) { RandomBytes(out); }

}  // namespace crypto
