// Argon2id's work area, taken straight from the operating system (memory_posix.cpp and
// memory_windows.cpp), and made ready ahead of a derivation (prepared_area.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "base/error.hpp"
#include "crypto/argon2/block.hpp"

namespace crypto::argon2 {

// Bytes of physical memory in the machine, or 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// A private mapping with a huge-page hint, kept out of core dumps and pinned where the
// system allows. The blocks derive from the passphrase, so the area is wiped before it goes
// back to the system: a fresh mapping is zero-filled for the next user, but the old pages
// keep their content until then.
class WorkArea {
 public:
  // `blocks` zeroed blocks, aligned for them (on a huge page where there are huge pages).
  static base::Result<WorkArea> Allocate(std::size_t blocks);

  WorkArea() = default;
  ~WorkArea() { release(); }
  WorkArea(WorkArea&& other) noexcept
      : mapping_(std::exchange(other.mapping_, nullptr)),
        mappingBytes_(std::exchange(other.mappingBytes_, 0)),
        blocks_(std::exchange(other.blocks_, {})),
        resident_(std::exchange(other.resident_, false)) {}
  WorkArea& operator=(WorkArea&& other) noexcept {
    if (this != &other) {
      release();
      mapping_ = std::exchange(other.mapping_, nullptr);
      mappingBytes_ = std::exchange(other.mappingBytes_, 0);
      blocks_ = std::exchange(other.blocks_, {});
      resident_ = std::exchange(other.resident_, false);
    }
    return *this;
  }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  std::span<Block> blocks() const noexcept { return blocks_; }

  // Faults every page in now, so that the first pass over the area finds it in memory
  // rather than waiting for the system to find and zero each page. A pinned area is in
  // memory already.
  void Populate() noexcept;

 private:
  WorkArea(void* mapping, std::size_t mappingBytes, std::span<Block> blocks, bool resident)
      : mapping_(mapping), mappingBytes_(mappingBytes), blocks_(blocks), resident_(resident) {}
  void release() noexcept;  // wipes the blocks and returns the memory to the system

  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  std::span<Block> blocks_;
  bool resident_ = false;  // pinned, so every page is in memory
};

// Runs `start` with every signal blocked on the calling thread, so a thread it starts is
// born with them blocked and never runs a handler meant for the caller; then unblocks them.
void StartWithSignalsBlocked(const std::function<void()>& start) noexcept;

// A work area made ready while the caller waits for something else (a passphrase being
// typed): allocated, pinned and populated on a thread of its own. That thread blocks every
// signal, so signals keep reaching the thread that started it. The area holds nothing
// secret until a derivation runs in it; it is wiped and released when this object goes,
// after the preparation has finished, however the wait ended.
class PreparedWorkArea {
 public:
  PreparedWorkArea() noexcept;  // nothing prepared: Ready() gives an empty area
  ~PreparedWorkArea();
  PreparedWorkArea(PreparedWorkArea&&) noexcept;
  PreparedWorkArea& operator=(PreparedWorkArea&&) noexcept;
  PreparedWorkArea(const PreparedWorkArea&) = delete;
  PreparedWorkArea& operator=(const PreparedWorkArea&) = delete;

  // Starts preparing `blocks` blocks. Where no thread can be started, Ready() prepares them.
  static PreparedWorkArea Start(std::size_t blocks);

  // Whether Start made this one.
  bool Started() const noexcept { return preparation_ != nullptr; }

  // Waits until the area is ready; its blocks, or why it could not be had.
  base::Result<std::span<Block>> Ready();

 private:
  struct Preparation;
  std::unique_ptr<Preparation> preparation_;
};

}  // namespace crypto::argon2
