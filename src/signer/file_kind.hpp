// What a file is, told by content: a file dropped on the program or named in answer to a
// question is read by each of the two readers, under each one's own bound, and whichever
// decodes it says its kind.
#pragma once

#include <string>

#include "signer/file_facts.hpp"
#include "signer/sign.hpp"

namespace signer {

// Reads the file with `env`'s two readers. A challenge decodes under the strict challenge
// reader; a wallet loads as an Ed25519 wallet with a well-formed public key. A path that
// neither reader can open is kUnreadable.
FileFacts LookAtFile(const std::string& path, const Environment& env);

}  // namespace signer
