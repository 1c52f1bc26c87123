// Block function choice on processors without the x86-64 vector paths: only the portable one.
#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {

bool CpuSupports(BlockImpl impl) { return impl == BlockImpl::Portable; }

FillBlockFn FillBlockFor(BlockImpl) { return FillBlockPortable; }

FillBlockHookedFn FillBlockHookedFor(BlockImpl) { return FillBlockPortableHooked; }

}  // namespace crypto::argon2
