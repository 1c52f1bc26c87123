// The Windows half of the sandbox, open to tests: which process mitigation policies were
// asked for and which the system took.
#pragma once

#include <string_view>
#include <vector>

namespace sandbox {

struct PolicyOutcome {
  std::string_view policy;  // "dynamic code", "extension points", "image load", "strict handles"
  bool attempted = false;   // asked for (strict handles: only with all standard handles present)
  bool applied = false;     // the system took it
};

// Applies the policies that fit a console program that loads nothing more, each one the
// system refuses (older Windows, Wine) skipped without a word.
std::vector<PolicyOutcome> ApplyMitigationPolicies();

}  // namespace sandbox
