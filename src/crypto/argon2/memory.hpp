// Argon2id's work area, taken straight from the operating system (memory_posix.cpp and
// memory_windows.cpp), and made ready ahead of a derivation (prepared_area.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "base/error.hpp"
#include "base/secret_memory.hpp"
#include "crypto/argon2/block.hpp"

namespace crypto::argon2 {

// Bytes of physical memory in the machine, or 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// A private mapping with a huge-page hint, kept out of core dumps. The blocks derive from
// the passphrase, so the area is wiped before it goes back to the system: a fresh mapping
// is zero-filled for the next user, but the old pages keep their content until then.
class WorkArea {
 public:
  // `blocks` zeroed blocks, aligned for them (on a huge page where there are huge pages),
  // pinned where the system allows, which brings them all into memory.
  static base::Result<WorkArea> Allocate(std::size_t blocks);
  // The same, only mapped: no page is in memory until it is written or made ready.
  static base::Result<WorkArea> Map(std::size_t blocks);

  WorkArea() = default;
  ~WorkArea() { release(); }
  WorkArea(WorkArea&& other) noexcept
      : mapping_(std::exchange(other.mapping_, nullptr)),
        mappingBytes_(std::exchange(other.mappingBytes_, 0)),
        blocks_(std::exchange(other.blocks_, {})) {}
  WorkArea& operator=(WorkArea&& other) noexcept {
    if (this != &other) {
      release();
      mapping_ = std::exchange(other.mapping_, nullptr);
      mappingBytes_ = std::exchange(other.mappingBytes_, 0);
      blocks_ = std::exchange(other.blocks_, {});
    }
    return *this;
  }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  std::span<Block> blocks() const noexcept { return blocks_; }

  // Brings the bytes [from, to) of the blocks into memory, so that the first pass finds
  // them there rather than waiting for the system to find and zero each page; pinned when
  // `pin` and the system allows. Their content stays as it is.
  void MakeReady(std::size_t from, std::size_t to, bool pin) noexcept;

  // Brings the bytes [from, to) into memory without writing them, where the system can:
  // safe while a derivation writes the same bytes. False where it cannot.
  bool MakeReadyUnwritten(std::size_t from, std::size_t to) noexcept {
    return from >= to || populate(from, std::min(to, blocks_.size_bytes()));
  }

  // Asks for the system's base pages from byte `from` on, where it would otherwise use
  // huge ones.
  void UseBasePagesFrom(std::size_t from) noexcept;

  // Returns the memory to the system without wiping it: for an area that no derivation
  // has used, so that its pages hold zeros only, and those not yet touched stay untouched.
  void Discard() noexcept { unmap(); }

 private:
  WorkArea(void* mapping, std::size_t mappingBytes, std::span<Block> blocks)
      : mapping_(mapping), mappingBytes_(mappingBytes), blocks_(blocks) {}
  void unmap() noexcept;
  // Has the system bring the bytes [from, to) in without writing them; false where it
  // cannot.
  bool populate(std::size_t from, std::size_t to) noexcept;
  void release() noexcept {  // wipes the blocks and returns the memory to the system
    if (mapping_ != nullptr) base::Wipe(blocks_.data(), blocks_.size_bytes());
    unmap();
  }

  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  std::span<Block> blocks_;
};

// Runs `start` with every signal blocked on the calling thread, so a thread it starts is
// born with them blocked and never runs a handler meant for the caller; then unblocks them.
void StartWithSignalsBlocked(const std::function<void()>& start) noexcept;

// A work area made ready while the caller waits for something else (a passphrase being
// typed): planned first, then mapped and brought into memory on a thread of its own once
// Begin is called, a few megabytes at a time. That thread blocks every signal, so signals
// keep reaching the thread that started it. The area holds nothing secret until a
// derivation runs in it. However the wait ends, the preparation stops within one step, and
// what it took goes back to the system when this object goes (wiped, once a derivation had
// the blocks).
class PreparedWorkArea {
 public:
  PreparedWorkArea() noexcept;  // nothing planned: Ready() gives an empty area
  ~PreparedWorkArea();
  PreparedWorkArea(PreparedWorkArea&&) noexcept;
  PreparedWorkArea& operator=(PreparedWorkArea&&) noexcept;
  PreparedWorkArea(const PreparedWorkArea&) = delete;
  PreparedWorkArea& operator=(const PreparedWorkArea&) = delete;

  // An area of `blocks` blocks, pinned while it is made ready when `pin`; nothing is
  // mapped or touched until Begin or Ready.
  static PreparedWorkArea Plan(std::size_t blocks, bool pin);
  // Plan, then Begin at once.
  static PreparedWorkArea Start(std::size_t blocks, bool pin = true);

  // Whether Plan or Start made this one.
  bool Started() const noexcept { return preparation_ != nullptr; }

  // Maps the area and starts making it ready; where no thread can be started, the pages
  // come in as the derivation writes them. Only the first call does anything.
  void Begin() noexcept;

  // The blocks at once, however far the preparation got: it stops, and the pages it did
  // not reach come in as base pages, brought in ahead of the derivation on the thread where
  // the system can do so without writing them, else as the derivation first writes them.
  // Maps the area first when Begin was never called. Fails when the area cannot be mapped.
  base::Result<std::span<Block>> Ready();

 private:
  struct Preparation;
  std::unique_ptr<Preparation> preparation_;
};

}  // namespace crypto::argon2
