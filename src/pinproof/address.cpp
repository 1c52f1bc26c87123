#include <vector>

#include "base/hex.hpp"
#include "crypto/blake2b.hpp"
#include "pinproof/pinproof.hpp"

namespace pinproof {

std::string Address(std::span<const std::uint8_t> publicKey) {
  std::vector<std::uint8_t> input;
  input.reserve(1 + publicKey.size());
  input.push_back(0x00);  // the key-type prefix of an Ed25519 address
  input.insert(input.end(), publicKey.begin(), publicKey.end());
  return "a/" + base::EncodeHex(crypto::Blake2b256(input));
}

}  // namespace pinproof
