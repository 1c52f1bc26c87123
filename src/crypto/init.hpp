// libsodium and libgcrypt start-up, done once by each program's main before any other crypto
// call and before the sandbox.
#pragma once

#include "base/error.hpp"

namespace crypto {

// Starts libsodium (its processor checks and random source), then libgcrypt: checks its
// version, hands its secure memory to the pinned arena and marks initialisation finished.
base::Result<void> InitLibrary();

}  // namespace crypto
