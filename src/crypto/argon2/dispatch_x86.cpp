// Picks the block function from what the processor offers, on x86-64 builds.
#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {

bool CpuSupports(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::kPortable:
      return true;
    case BlockImpl::kAvx2:
      return __builtin_cpu_supports("avx2");
    case BlockImpl::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

FillBlockFn FillBlockFor(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::kAvx2:
      return FillBlockAvx2;
    case BlockImpl::kAvx512:
      return FillBlockAvx512;
    case BlockImpl::kPortable:
      break;
  }
  return FillBlockPortable;
}

}  // namespace crypto::argon2
