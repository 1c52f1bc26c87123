// libsodium and libgcrypt start-up, done once before any other crypto call and before the
// sandbox.
#pragma once

#include "base/error.hpp"

namespace crypto {

// Starts libsodium: its processor checks and its random source.
base::Result<void> InitSodium();

// Starts libgcrypt, which serves AES-GCM alone: checks its version, hands its secure memory
// to the pinned arena and marks initialisation finished. It reads its configuration files
// (and in FIPS mode runs its self-tests), so it must start before the sandbox; a signing run
// that opens no sealed key does without it. Starting it again does nothing.
base::Result<void> InitCipher();

// Both, for a program that may need either at any time.
base::Result<void> InitLibrary();

}  // namespace crypto
