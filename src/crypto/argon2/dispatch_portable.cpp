// Block function choice on processors without the x86-64 vector paths: only the portable one.
#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {

bool CpuSupports(BlockImpl impl) { return impl == BlockImpl::Portable; }

BlockFunctions BlockFunctionsFor(BlockImpl) { return PortableBlockFunctions(); }

}  // namespace crypto::argon2
