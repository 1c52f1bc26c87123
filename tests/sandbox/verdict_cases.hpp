// The sandbox filter's verdict table (filter_test.cpp): the cases every target shares are
// there; each target's file (verdict_cases_<arch>.cpp, picked by the build) adds the calls it
// names its own way and the foreign tables it must refuse.
#pragma once

#include <linux/seccomp.h>

#include <cstdint>
#include <vector>

#include "sandbox/filter_linux.hpp"

namespace sandbox_test {

// A first argument that stands for the process's own id (plus a small offset), so that the
// table serves the model, run with a made-up id, and the kernel, run in a child.
inline constexpr std::uint64_t kSelf = std::uint64_t{1} << 40;

// A call from the architecture the filter was compiled for.
inline seccomp_data call(int nr, std::uint64_t a0 = 0, std::uint64_t a1 = 0,
                         std::uint64_t a2 = 0) {
  seccomp_data data{};
  data.nr = nr;
  data.arch = sandbox::compiled::kArch;
  data.args[0] = a0;
  data.args[1] = a1;
  data.args[2] = a2;
  return data;
}

struct VerdictCase {
  const char* name;
  seccomp_data call;
  std::uint32_t verdict;
  // Made for real in a child under the loaded filter: either refused before it runs, or
  // harmless when it runs (no buffer, no count, signal 0).
  bool onKernel;
};

// The target's own cases.
std::vector<VerdictCase> targetVerdicts();

}  // namespace sandbox_test
