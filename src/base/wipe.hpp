// Wiping and pinning memory that holds secrets.
#pragma once

#include <cstddef>

namespace base {

// Overwrites the bytes with zeros in a way the optimiser cannot drop.
void Wipe(void* data, std::size_t size) noexcept;

// Keeps the pages out of swap where the system allows; best effort.
void PinMemory(void* data, std::size_t size) noexcept;
void UnpinMemory(void* data, std::size_t size) noexcept;

}  // namespace base
