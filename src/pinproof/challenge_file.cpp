// The one reader of challenge files, for the signer and for the tool's verify.
#include "base/file.hpp"
#include "pinproof/pinproof.hpp"

namespace pinproof {

// Opens the challenge without waiting on a named pipe and reads one byte past the limit at
// most, so a file that grows after the size check still cannot get past it. A read that
// fails once the file passed the checks is a challenge that cannot be decoded.
base::Result<std::string> ReadChallengeFile(const std::string& path) {
  auto file = base::InputFile::OpenNoWait(path);
  if (!file) return std::unexpected(file.error());
  const auto info = file->Info();
  if (!info || !info->regular || info->size > kMaxChallengeBytes) {
    return base::Fail(std::string(kNotSmallChallenge));
  }
  auto text = file->ReadUpTo(kMaxChallengeBytes + 1);
  if (!text) return base::Fail(std::string(kInvalidChallengeJson));
  if (text->size() > kMaxChallengeBytes) return base::Fail(std::string(kNotSmallChallenge));
  return text;
}

}  // namespace pinproof
