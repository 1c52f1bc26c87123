// Block function choice on processors without the x86-64 vector paths: only the portable one.
#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {

bool CpuSupports(BlockImpl impl) { return impl == BlockImpl::Portable; }

FillBlockFn FillBlockFor(BlockImpl) { return FillBlockPortable; }

FillBlockPrefetchingFn FillBlockPrefetchingFor(BlockImpl) { return FillBlockPortablePrefetching; }

}  // namespace crypto::argon2
