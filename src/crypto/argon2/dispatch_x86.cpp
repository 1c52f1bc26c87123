// Picks the block function from what the processor offers, on x86-64 builds.
#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {

bool CpuSupports(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::Portable:
      return true;
    case BlockImpl::Avx2:
      return __builtin_cpu_supports("avx2");
    case BlockImpl::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

FillBlockFn FillBlockFor(BlockImpl impl) {
  switch (impl) {
    case BlockImpl::Avx2:
      return FillBlockAvx2;
    case BlockImpl::Avx512:
      return FillBlockAvx512;
    case BlockImpl::Portable:
      break;
  }
  return FillBlockPortable;
}

}  // namespace crypto::argon2
