// The work area brought into memory, and made ready on a thread of its own while the
// caller waits for its input, a step at a time, so that it stops as soon as the wait ends
// and the derivation never waits for it; what it did not reach, the thread then brings in
// ahead of the derivation.
#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "crypto/argon2/memory.hpp"

namespace crypto::argon2 {
namespace {

// One huge page: what the preparation may still take once told to stop, a few
// milliseconds for memory the system must first find and zero.
constexpr std::size_t kStepBytes = std::size_t{2} << 20;

}  // namespace

struct PreparedWorkArea::Preparation {
  std::size_t blocks = 0;
  bool pin = false;
  bool used = false;                           // a derivation had the blocks
  std::optional<base::Result<WorkArea>> area;  // mapped by Begin or Ready
  std::atomic<bool> stop{false};
  std::size_t ready = 0;  // bytes from the start made ready; the thread's until it is joined
  std::thread thread;

  void map() {
    if (!area) area.emplace(WorkArea::Map(blocks));
  }

  // Makes the area ready a step at a time with makeReady(from, to), until it is all ready,
  // the caller says stop, or makeReady fails.
  template <class MakeReady>
  void advance(MakeReady makeReady) noexcept {
    const std::size_t total = (*area)->blocks().size_bytes();
    while (ready < total && !stop.load(std::memory_order_relaxed)) {
      const std::size_t next = std::min(total, ready + kStepBytes);
      if (!makeReady(ready, next)) return;
      ready = next;
    }
  }

  void prepare() noexcept {
    advance([this](std::size_t from, std::size_t to) {
      (*area)->MakeReady(from, to, pin);
      return true;
    });
  }

  // Once a derivation has the area: the rest in base pages, a step at a time ahead of the
  // derivation's first pass, so that pass writes into pages already there instead of
  // stopping at each one for the system to find and zero it. Only where the system can do
  // it without writing the pages, which the derivation is writing meanwhile.
  void keepAhead() noexcept {
    advance([this](std::size_t from, std::size_t to) {
      return (*area)->MakeReadyUnwritten(from, to);
    });
  }

  void startThread(void (Preparation::*work)() noexcept) noexcept {
    StartWithSignalsBlocked([this, work]() noexcept {
      try {
        thread = std::thread([this, work] { (this->*work)(); });
      } catch (const std::exception&) {
        // No thread to be had: the derivation brings the pages in as it writes them.
      }
    });
  }

  void finish() noexcept {
    stop.store(true, std::memory_order_relaxed);
    if (thread.joinable()) thread.join();
  }

  ~Preparation() {
    finish();
    // No derivation ran in it: its pages hold zeros, and those never touched stay so.
    if (!used && area && *area) (*area)->Discard();
  }
};

base::Result<WorkArea> WorkArea::Allocate(std::size_t blocks) {
  auto area = Map(blocks);
  if (area && !area->blocks().empty()) {
    (void)base::PinMemory(area->blocks().data(), area->blocks().size_bytes());
  }
  return area;
}

void WorkArea::MakeReady(std::size_t from, std::size_t to, bool pin) noexcept {
  to = std::min(to, blocks_.size_bytes());
  if (from >= to) return;
  auto* bytes = reinterpret_cast<unsigned char*>(blocks_.data());
  if (pin && base::PinMemory(bytes + from, to - from)) return;  // pinning brings them in
  if (populate(from, to)) return;
  // One write per page faults it in, which only a caller that nothing else writes the area
  // meanwhile may rely on; a zero keeps a fresh page as it was.
  volatile unsigned char* touch = bytes;
  for (std::size_t at = from; at < to; at += base::PageBytes()) touch[at] = 0;
}

PreparedWorkArea PreparedWorkArea::Plan(std::size_t blocks, bool pin) {
  PreparedWorkArea planned;
  planned.preparation_ = std::make_unique<Preparation>();
  planned.preparation_->blocks = blocks;
  planned.preparation_->pin = pin;
  return planned;
}

PreparedWorkArea PreparedWorkArea::Start(std::size_t blocks, bool pin) {
  PreparedWorkArea started = Plan(blocks, pin);
  started.Begin();
  return started;
}

void PreparedWorkArea::Begin() noexcept {
  Preparation* preparation = preparation_.get();
  if (preparation == nullptr || preparation->area) return;
  try {
    preparation->map();
  } catch (const std::exception&) {
    return;  // out of memory for the mapping's bookkeeping: Ready() tries again
  }
  if (!*preparation->area || (*preparation->area)->blocks().empty()) return;
  preparation->startThread(&Preparation::prepare);
}

base::Result<std::span<Block>> PreparedWorkArea::Ready() {
  if (!preparation_) return std::span<Block>();
  Preparation& preparation = *preparation_;
  preparation.map();
  preparation.finish();
  base::Result<WorkArea>& area = *preparation.area;
  if (!area) return std::unexpected(area.error());
  preparation.used = true;
  // From here on the derivation waits for every page still to come. Fresh huge pages cost
  // the system several times what base pages do to find and zero (on a virtual machine
  // whose host takes freed memory back, it must back each one anew), which is worth it only
  // while the holder's typing pays for it: the part not reached by now comes as base pages.
  if (preparation.ready < area->blocks().size_bytes()) {
    area->UseBasePagesFrom(preparation.ready);
    preparation.stop.store(false, std::memory_order_relaxed);
    preparation.startThread(&Preparation::keepAhead);
  }
  return area->blocks();
}

PreparedWorkArea::PreparedWorkArea() noexcept = default;
PreparedWorkArea::PreparedWorkArea(PreparedWorkArea&&) noexcept = default;
PreparedWorkArea& PreparedWorkArea::operator=(PreparedWorkArea&&) noexcept = default;
// The preparation stops, and its area is released, wiped once a derivation had it.
PreparedWorkArea::~PreparedWorkArea() = default;

}  // namespace crypto::argon2
