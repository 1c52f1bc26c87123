// What a file turned out to be, told by content: the signer's two readers find it, and the
// guided run asks for files and sorts dropped ones by it. Types only, so the guided run
// uses them without linking the signer (the target signer::file_facts).
#pragma once

#include <optional>
#include <string>

#include "base/instant.hpp"

namespace signer {

enum class FileKind { kUnreadable, kNeither, kWallet, kChallenge };

// Each kind found by its own reader under its own bound.
struct FileFacts {
  FileKind kind = FileKind::kUnreadable;
  std::string reason;                   // kUnreadable: the open error's message
  std::string address;                  // kWallet: its address; kChallenge: the one it is for
  std::optional<base::Instant> expiry;  // kChallenge: when it expires, if its text is a time
};

}  // namespace signer
