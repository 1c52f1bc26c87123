// Working memory for Argon2id, taken straight from the operating system.
// memory_posix.cpp and memory_windows.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/error.hpp"

namespace crypto::argon2 {

// Bytes of physical memory in the machine, or 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// A private mapping with a huge-page hint, kept out of core dumps and pinned where the
// system allows. The blocks derive from the passphrase, so the area is wiped before it goes
// back to the system: a fresh mapping is zero-filled for the next user, but the old pages
// keep their content until then.
class WorkingMemory {
 public:
  static base::Result<WorkingMemory> Allocate(std::size_t bytes);

  WorkingMemory() = default;
  ~WorkingMemory() { release(); }
  WorkingMemory(WorkingMemory&& other) noexcept
      : mapping_(std::exchange(other.mapping_, nullptr)),
        mappingBytes_(std::exchange(other.mappingBytes_, 0)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  WorkingMemory& operator=(WorkingMemory&& other) noexcept {
    if (this != &other) {
      release();
      mapping_ = std::exchange(other.mapping_, nullptr);
      mappingBytes_ = std::exchange(other.mappingBytes_, 0);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  WorkingMemory(const WorkingMemory&) = delete;
  WorkingMemory& operator=(const WorkingMemory&) = delete;

  void* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  WorkingMemory(void* mapping, std::size_t mappingBytes, void* data, std::size_t size)
      : mapping_(mapping), mappingBytes_(mappingBytes), data_(data), size_(size) {}
  void release() noexcept;  // returns the memory to the system

  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace crypto::argon2
