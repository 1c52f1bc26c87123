// A record shaped like the wallet file, defined here against the reader alone so its
// tests and fuzzing need no other module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace json_shapes {

// The widths set the ranges: time and memory hold 0 to 4294967295, threads only 0 to 255.
struct KdfParams {
  std::uint32_t time = 0, memory = 0;
  std::uint8_t threads = 0;
  std::string salt;
  bool operator==(const KdfParams&) const = default;
};

struct Crypto {
  std::string cipher, kdf;
  KdfParams kdfParams;
  std::string nonce, ciphertext;
  bool operator==(const Crypto&) const = default;
};

struct Wallet {
  std::int64_t version = 0, keyType = 0;
  std::optional<Crypto> crypto;
  std::string privateKey, publicKey, holderId, hint;
  bool operator==(const Wallet&) const = default;
};

// The entries are built from pointers to the caller's members, so the record must stay alive and
// in place for as long as the list is used.
inline json::Fields kdfParamsFields(KdfParams& p) {
  return {{"time", &p.time}, {"memory", &p.memory}, {"threads", &p.threads}, {"salt", &p.salt}};
}

inline json::Fields cryptoFields(Crypto& c) {
  return {{"cipher", &c.cipher},
          {"kdf", &c.kdf},
          {"kdf_params", json::Section{[&c] { return kdfParamsFields(c.kdfParams); }}},
          {"nonce", &c.nonce},
          {"ciphertext", &c.ciphertext}};
}

inline json::Fields walletFields(Wallet& w) {
  return {{"version", &w.version},
          {"key_type", &w.keyType},
          {"crypto", json::OptionalSection{[&w] {
                                             // Creating the record only when there is none keeps
                                             // values filled in by an earlier call; an
                                             // unconditional emplace would replace them with
                                             // defaults. The second callback destroys the record,
                                             // after which pointers handed out from here dangle.
                                             if (!w.crypto) w.crypto.emplace();
                                             return cryptoFields(*w.crypto);
                                           },
                                           [&w] { w.crypto.reset(); }}},
          {"private_key", &w.privateKey},
          {"public_key", &w.publicKey},
          {"holder_id", &w.holderId},
          {"hint", &w.hint}};
}

}  // namespace json_shapes
