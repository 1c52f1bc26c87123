// The two files a signing run reads, each with its bound, before anything in them is decoded.
#include "base/file.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"

namespace signer {

base::FileResult<std::string> ReadChallengeFile(const std::string& path) {
  return base::ReadSmallRegularFile(path, pinproof::kChallengeFile);
}

base::FileResult<base::SecretBuffer> ReadWalletFile(const std::string& path) {
  return base::ReadSecretFile(path, keystore::kMaxKeystoreBytes);
}

}  // namespace signer
