// Keeping secrets in memory and only there: wiping, pinning, and no core dumps.
#pragma once

#include <cstddef>

namespace base {

// Overwrites the bytes with zeros in a way the optimiser cannot drop.
void Wipe(void* data, std::size_t size) noexcept;

// Keeps the pages out of swap where the system allows; best effort. Locks do not nest, so
// a pinned area should own its pages (see PageBytes). True when pinned, which also brings
// every page into memory.
bool PinMemory(void* data, std::size_t size) noexcept;
void UnpinMemory(void* data, std::size_t size) noexcept;

// The granularity of pinning.
std::size_t PageBytes() noexcept;

// Storage for secrets on whole pages of its own, taken from an arena of pages that was
// pinned once, where allowed, when it was made; arenas are added as needed. Thread-safe.
// Returns nullptr when out of memory; `capacity` gets the page-rounded size.
void* AllocateSecretPages(std::size_t bytes, std::size_t* capacity) noexcept;
// Wipes what AllocateSecretPages gave and hands its pages back to their arena, which stays
// pinned for the next secret.
void ReleaseSecretPages(void* pages, std::size_t capacity) noexcept;

// Stops the process from writing a core dump (and, on Linux, from being traced by other
// processes of the same user) from now on, so a crash cannot leave a key on disk. Best
// effort; on Windows crash dumps are the system's policy and this does nothing.
void DisableCoreDumps() noexcept;

}  // namespace base
