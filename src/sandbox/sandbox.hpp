// Confines challenge-signer once its two input files are read, before anything from them is
// decoded: a parser fooled by a hostile file then finds a process that can no longer open,
// connect, start or change anything. One implementation per platform, chosen by CMake.
#pragma once

#include "base/error.hpp"

namespace sandbox {

// Linux: no new privileges and a system-call allowlist (seccomp); what is left is reading
// standard input, writing standard output and error, the prompt's terminal calls, signals,
// memory, Argon2id's threads and the clock. Fails when the filter cannot be installed.
// Windows: process mitigation policies, each one the system refuses skipped; never fails.
// Builds with the sandbox switched off (SANDBOX=OFF) and other systems: does nothing.
base::Result<void> Confine();

}  // namespace sandbox
