// libsodium and libgcrypt start-up for the targets that hash, sign or derive keys.
#pragma once

#include <cstdlib>

#include "crypto/init.hpp"

namespace fuzz {

inline void InitCrypto() {
  static const bool ready = crypto::InitLibrary().has_value();
  if (!ready) std::abort();
}

}  // namespace fuzz
