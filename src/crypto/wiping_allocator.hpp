// libgcrypt's secure allocations, served from this process's pinned arena of secret pages.
#pragma once

namespace crypto {

// Makes libgcrypt take the blocks it marks as secure (the AES-GCM context: key schedule and
// GHASH key) from the arena of secret pages, pinned out of swap where the system allows and
// wiped when released or moved by a resize, instead of its own fixed pool. Ordinary blocks
// hold nothing secret and come from the C library. Call before any other libgcrypt function.
void InstallWipingAllocator();

}  // namespace crypto
