// Who a public key is: the address a wallet signs for, and how the holder is told it.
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

base::Result<WalletIdentity> IdentifyWallet(std::string_view publicKeyHex) {
  const auto publicKey = crypto::Ed25519PublicKeyFromHex(publicKeyHex);
  if (!publicKey) return base::Fail(std::string(kInvalidWalletPublicKey));
  return WalletIdentity{*publicKey, Address(*publicKey)};
}

std::string Notice(std::string_view address) {
  std::string line;
  line.append(kOperator).append(" ").append(kPool).append(" \xC2\xB7 first payout PIN for ");
  return line.append(address).append("\n");
}

}  // namespace pinproof
