// The Linux sandbox's allowlist as libseccomp rules. The build compiles them once into the
// BPF program that Confine loads (export_allowlist.cpp); the tests compile them again to
// check that program. The confined program itself does not link libseccomp.
#pragma once

#include <seccomp.h>

#include <cstdint>

namespace sandbox {

// Stands in for the process id in the program compiled at build time: the rules for kill,
// tgkill and tkill compare their first argument with it, and Confine writes the running
// process's id over it. Above any id the kernel hands out (at most 2^22).
inline constexpr std::uint32_t kProcessIdPlaceholder = 0x7E57'1D00;

// The allowlist for a process whose id is `self` on architecture `arch` (libseccomp's token
// for it, which is the kernel's AUDIT_ARCH_ value), ready for seccomp_export_bpf: off-list
// calls trap, calls from another architecture's table end the process. Returns nullptr when
// libseccomp refuses a rule or the architecture has no rows, with the reason in `error` (an
// errno value). Release the result with seccomp_release.
scmp_filter_ctx compileAllowlist(std::uint32_t self, std::uint32_t arch, int* error);

}  // namespace sandbox
