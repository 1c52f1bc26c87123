// Whether two wallets hold the same values, every field of the record and its sections
// compared on its own, for round-trip checks.
#pragma once

#include "keystore/keystore.hpp"

namespace test_support {

inline bool sameCrypto(const keystore::CryptoData& a, const keystore::CryptoData& b) {
  const auto& p = a.KDFParams;
  const auto& q = b.KDFParams;
  return a.Cipher == b.Cipher && a.KDF == b.KDF && p.Time == q.Time && p.Memory == q.Memory &&
         p.Threads == q.Threads && p.Salt == q.Salt && a.Nonce == b.Nonce &&
         a.Ciphertext == b.Ciphertext;
}

inline bool sameWallet(const keystore::Keystore& a, const keystore::Keystore& b) {
  if (a.Crypto.has_value() != b.Crypto.has_value()) return false;
  if (a.Crypto && !sameCrypto(*a.Crypto, *b.Crypto)) return false;
  return a.Version == b.Version && a.KeyType == b.KeyType &&
         a.PrivateKey.view() == b.PrivateKey.view() && a.PublicKey == b.PublicKey &&
         a.HolderID == b.HolderID && a.Hint == b.Hint;
}

}  // namespace test_support
