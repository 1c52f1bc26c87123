// The allowlist's BPF program, compiled from allowlist_linux.cpp when the program was built,
// made out for one process.
#pragma once

#include <linux/filter.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "allowlist_bpf.hpp"  // written by export_allowlist

namespace sandbox {

using FilterProgram = std::array<sock_filter, std::size(compiled::kProgram)>;
static_assert(std::tuple_size_v<FilterProgram> <= BPF_MAXINSNS);

// The program with `self` written where the kill rules compare with the process id.
constexpr FilterProgram filterFor(std::uint32_t self) {
  FilterProgram program{};
  std::copy(std::begin(compiled::kProgram), std::end(compiled::kProgram), program.begin());
  for (const std::size_t slot : compiled::kProcessIdSlots) program[slot].k = self;
  return program;
}

}  // namespace sandbox
