// The work area made ready on a thread of its own while the caller waits for its input.
#include <exception>
#include <optional>
#include <thread>

#include "base/secret_memory.hpp"
#include "crypto/argon2/memory.hpp"

namespace crypto::argon2 {

void WorkArea::Populate() noexcept {
  if (resident_) return;
  auto* bytes = reinterpret_cast<volatile unsigned char*>(blocks_.data());
  const std::size_t size = blocks_.size_bytes();
  // One write per page faults it in; the area is zero-filled already, so a zero keeps it so.
  for (std::size_t at = 0; at < size; at += base::PageBytes()) bytes[at] = 0;
}

struct PreparedWorkArea::Preparation {
  std::size_t blocks = 0;
  std::thread thread;
  std::optional<base::Result<WorkArea>> area;  // set once prepared

  void prepare() noexcept {
    base::Result<WorkArea> made = WorkArea::Allocate(blocks);
    if (made) made->Populate();
    area.emplace(std::move(made));
  }

  void finish() noexcept {
    if (thread.joinable()) thread.join();
  }
};

PreparedWorkArea PreparedWorkArea::Start(std::size_t blocks) {
  PreparedWorkArea prepared;
  prepared.preparation_ = std::make_unique<Preparation>();
  Preparation* preparation = prepared.preparation_.get();
  preparation->blocks = blocks;
  StartWithSignalsBlocked([preparation]() noexcept {
    try {
      preparation->thread = std::thread([preparation] { preparation->prepare(); });
    } catch (const std::exception&) {
      // No thread to be had: Ready() prepares the area itself.
    }
  });
  return prepared;
}

base::Result<std::span<Block>> PreparedWorkArea::Ready() {
  if (!preparation_) return std::span<Block>();
  preparation_->finish();
  if (!preparation_->area) preparation_->prepare();
  const base::Result<WorkArea>& area = *preparation_->area;
  if (!area) return std::unexpected(area.error());
  return area->blocks();
}

PreparedWorkArea::PreparedWorkArea() noexcept = default;
PreparedWorkArea::PreparedWorkArea(PreparedWorkArea&&) noexcept = default;

PreparedWorkArea& PreparedWorkArea::operator=(PreparedWorkArea&& other) noexcept {
  if (this != &other) {
    if (preparation_) preparation_->finish();
    preparation_ = std::move(other.preparation_);
  }
  return *this;
}

// The area itself is wiped and released with the preparation, once its thread is done.
PreparedWorkArea::~PreparedWorkArea() {
  if (preparation_) preparation_->finish();
}

}  // namespace crypto::argon2
