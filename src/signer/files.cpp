// The two files a signing run reads, each with its bound, before anything in them is decoded.
#include "base/file.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"

namespace signer {

// Opens the challenge without waiting on a named pipe and reads one byte past the limit at
// most, so a file that grows after the size check still cannot get past it. A read that
// fails once the file passed the checks is a challenge that cannot be decoded.
base::Result<std::string> ReadChallengeFile(const std::string& path) {
  constexpr std::size_t limit = pinproof::kMaxChallengeBytes;
  auto file = base::InputFile::OpenNoWait(path);
  if (!file) return std::unexpected(file.error());
  const auto info = file->Info();
  if (!info || !info->regular || info->size > limit) {
    return base::Fail(kNotSmallChallenge);
  }
  auto text = file->ReadUpTo(limit + 1);
  if (!text) return base::Fail(std::string(pinproof::kInvalidChallengeJson));
  if (text->size() > limit) return base::Fail(kNotSmallChallenge);
  return text;
}

base::Result<base::SecretBuffer> ReadWalletFile(const std::string& path) {
  return base::ReadSecretFile(path, keystore::kMaxKeystoreBytes);
}

}  // namespace signer
