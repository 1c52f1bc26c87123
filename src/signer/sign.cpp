#include "signer/sign.hpp"

#include "base/hex.hpp"
#include "crypto/ed25519.hpp"
#include "crypto/init.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace signer {
namespace {

std::unexpected<SignError> cannotUnlock() {
  return std::unexpected(SignError(base::Error{kCannotUnlock}, SignFailure::kCannotUnlock));
}

}  // namespace

SignResult sign(const std::string& walletPath, const std::string& challengePath,
                const PassphraseReader& readPassphrase, const Environment& env) {
  auto challengeText = env.readChallenge(challengePath);
  if (!challengeText) return std::unexpected(challengeText.error());
  // Both files are read before anything in them is decoded, so that the decoders run
  // confined, with nothing left to open. The wallet's read result, an error included,
  // waits for the step that loads the wallet: a bad challenge is still reported first.
  auto walletText = env.readWallet(walletPath);
  // libgcrypt only opens sealed keys, and must start before confinement, as must the look at
  // the memory an unlock may take (its files cannot be opened after): a clear key's run does
  // without both.
  crypto::argon2::MemoryRoom room;
  if (walletText && keystore::MayHoldSealedKey(walletText->view())) {
    if (auto ready = crypto::InitCipher(); !ready) return ready;
    room = env.measureMemory();
  }
  if (auto confined = env.confine(); !confined) return confined;

  auto challenge = pinproof::DecodeChallenge(*challengeText);
  if (!challenge) return base::Fail(std::string(pinproof::kInvalidChallengeJson));

  if (!walletText) return base::Fail(kNotAWallet);
  auto wallet = keystore::LoadFromText(walletPath, walletText->view());
  walletText->clear();
  if (!wallet || wallet->KeyType != keystore::kKeyTypeEd25519) return base::Fail(kNotAWallet);

  const auto identity = pinproof::IdentifyWallet(wallet->PublicKey);
  if (!identity) return std::unexpected(identity.error());
  const std::string& address = identity->Address;
  if (auto valid = challenge->Validate(address, env.now()); !valid) return valid;

  // A wallet whose unlock could never finish, or whose work area does not fit in the memory
  // this process may get, is refused before anyone types. Its work area is made ready from
  // the moment the prompt reads, while the holder types, and released (wiped, once derived
  // in) when this run returns.
  // The message is the one a wrong passphrase gets, but no passphrase was asked for, so the
  // failure is not one that another try could mend.
  auto workArea = keystore::PrepareUnlock(*wallet, room);
  if (!workArea) return base::Fail(kCannotUnlock);

  env.writeNotice(pinproof::Notice(address));

  base::SecretBuffer passphrase;
  if (wallet->Crypto) {
    auto typed = readPassphrase([&workArea] { workArea->Begin(); });
    if (!typed) return std::unexpected(typed.error());
    passphrase = std::move(*typed);
  }
  auto key = wallet->GetPrivateKey(passphrase.bytes(), *workArea);
  passphrase.clear();
  if (!key || key->size() != crypto::kEd25519KeyBytes) return cannotUnlock();

  // The challenge may have lapsed since the check above, whatever the key: writing the notice
  // blocks while standard error cannot take it (a stalled pipe, a stopped terminal), and the
  // passphrase and the derivation take their time. So the window is checked at a fresh
  // reading of the clock right before the signature, on every path.
  if (auto valid = challenge->Validate(address, env.now()); !valid) return valid;

  auto signature = crypto::Ed25519Sign(key->bytes().first<crypto::kEd25519KeyBytes>(),
                                       challenge->MessageBytes());
  key->clear();  // not needed for writing the proof
  if (!signature) return std::unexpected(signature.error());

  return env.writeProof(
      pinproof::ProofLine({base::EncodeHex(identity->PublicKey), base::EncodeHex(*signature)}));
}

}  // namespace signer
