// How a fuzz target reports a broken property: it names the property on standard error and
// aborts, so libFuzzer keeps the input as a crash with a stack.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace fuzz
