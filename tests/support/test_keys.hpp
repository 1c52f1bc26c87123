// A known Ed25519 key pair (RFC 8032, test 1) and keystore texts built from it.
#pragma once

#include <string>

namespace test_support {

inline const std::string kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline const std::string kPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// Another valid key's public half (RFC 8032, test 2).
inline const std::string kOtherPublic =
    "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// A wallet whose key is stored in the clear, as one line of JSON.
inline std::string clearWallet(const std::string& privateKey = kSeed + kPublic,
                               const std::string& publicKey = kPublic, int keyType = 0) {
  return R"({"version":1,"key_type":)" + std::to_string(keyType) + R"(,"private_key":")" +
         privateKey + R"(","public_key":")" + publicKey + "\"}\n";
}

}  // namespace test_support
