// libgcrypt start-up, done once by each program's main before any other crypto call.
#pragma once

#include "base/error.hpp"

namespace crypto {

// Checks the library version, sets up secure memory and marks initialisation finished.
base::Result<void> InitLibrary();

}  // namespace crypto
