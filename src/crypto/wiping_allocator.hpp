// Every allocation libgcrypt makes, served so that no freed block keeps its contents.
#pragma once

namespace crypto {

// Makes libgcrypt allocate through this process's own functions, which zero each block as it
// is freed or moved by a resize. libgcrypt frees the S-expressions and big numbers of a
// signing call (copies of the key among them) from its ordinary heap without wiping them,
// and its secure pool is used only for what it marks as secret; this is the one hook that
// reaches all of them, in static and dynamic builds alike. Blocks asked for as secure get
// pages of their own, pinned out of swap where the system allows. Call before any other
// libgcrypt function.
void InstallWipingAllocator();

}  // namespace crypto
