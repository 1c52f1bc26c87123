// Picks the block function from what the processor offers, on x86-64 builds. The processor
// is asked once, on the first derivation: cpuid traps to the hypervisor on virtual machines,
// and a run that unlocks no wallet should not pay for it. (GCC's __builtin_cpu_supports
// would ask in a constructor, at every start.)
#include <cpuid.h>

#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {
namespace {

struct Features {
  bool avx2 = false;
  bool avx512 = false;  // F and BW
};

// The extended state the operating system saves on a context switch (XCR0).
unsigned long long enabledState() {
  unsigned eax = 0;
  unsigned edx = 0;
  __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
}

Features detect() {
  Features found;
  // Three cpuid executions in all: the highest leaf, then leaves 1 and 7.
  if (__get_cpuid_max(0, nullptr) < 7) return found;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  const bool osSavesAvx = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0;
  if (!osSavesAvx) return found;
  const unsigned long long state = enabledState();
  constexpr unsigned long long kYmm = 0x6;            // SSE and AVX registers
  constexpr unsigned long long kZmm = kYmm | 0xE0;    // and the AVX-512 opmask and upper halves
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  found.avx2 = (state & kYmm) == kYmm && (ebx & bit_AVX2) != 0;
  found.avx512 = (state & kZmm) == kZmm && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0;
  return found;
}

const Features& features() {
  static const Features kFeatures = detect();
  return kFeatures;
}

}  // namespace

bool CpuSupports(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::Portable:
      return true;
    case BlockImpl::Avx2:
      return features().avx2;
    case BlockImpl::Avx512:
      return features().avx512;
  }
  return false;
}

BlockFunctions BlockFunctionsFor(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::Avx2:
      return Avx2BlockFunctions();
    case BlockImpl::Avx512:
      return Avx512BlockFunctions();
    case BlockImpl::Portable:
      break;
  }
  return PortableBlockFunctions();
}

}  // namespace crypto::argon2
