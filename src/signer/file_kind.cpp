/*
 * Tries the challenge reader first and the wallet reader only if no challenge decodes, so the
 * first match decides the kind.
 */
#include "signer/file_kind.hpp"

#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace signer {

FileFacts LookAtFile(const std::string& path, const Environment& env) {
  const auto challengeText = env.readChallenge(path);
  if (challengeText) {
    if (const auto challenge = pinproof::DecodeChallenge(*challengeText)) {
      FileFacts facts{FileKind::kChallenge, {}, pinproof::ChallengeAddress(*challenge), {}};
      // An expiry that does not parse stays empty; the file still counts as a challenge.
      if (const auto expiry = base::ParseRfc3339(challenge->ExpiresAt)) facts.expiry = *expiry;
      return facts;
    }
  }
  auto walletText = env.readWallet(path);
  if (walletText) {
    const auto wallet = keystore::LoadFromText(path, walletText->view());
    // Cleared before the checks below, since the text may hold an unsealed key.
    walletText->clear();
    if (wallet && wallet->KeyType == keystore::kKeyTypeEd25519) {
      if (const auto identity = pinproof::IdentifyWallet(wallet->PublicKey)) {
        return {FileKind::kWallet, {}, identity->Address, {}};
      }
    }
    return {FileKind::kNeither, {}, {}, {}};
  }
  // Here the wallet read has failed too; a challenge read that failed after opening falls through
  // to kNeither.
  if (!challengeText && challengeText.error().failure == base::FileFailure::kOpen) {
    return {FileKind::kUnreadable, challengeText.error().message, {}, {}};
  }
  return {FileKind::kNeither, {}, {}, {}};
}

}  // namespace signer
