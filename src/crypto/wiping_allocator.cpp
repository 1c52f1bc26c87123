#include "crypto/wiping_allocator.hpp"

#include <gcrypt.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "base/wipe.hpp"

namespace crypto {
namespace {

// Each block starts with this header, so that free knows how much to wipe and whether the
// block came from the pinned pages.
struct alignas(std::max_align_t) Header {
  std::size_t size;       // bytes handed out
  std::size_t capacity;   // bytes taken, header included
  std::uint32_t magic;
  std::uint32_t secure;
};
constexpr std::uint32_t kMagic = 0x57495045;  // "WIPE"

// The secure blocks, by start and end. libgcrypt asks whether any pointer is secure, its
// callers' own buffers and string constants included, so the answer must not read memory
// before the pointer; the secure blocks of a run are few.
struct SecureBlocks {
  std::mutex lock;
  std::map<std::uintptr_t, std::uintptr_t> ranges;
};

SecureBlocks& secureBlocks() {
  static SecureBlocks* blocks = new SecureBlocks;  // outlives every static destructor
  return *blocks;
}

Header* headerOf(const void* block) {
  return const_cast<Header*>(static_cast<const Header*>(block) - 1);
}

void* allocate(std::size_t size, bool secure) {
  if (size > SIZE_MAX / 2) return nullptr;
  std::size_t capacity = sizeof(Header) + size;
  void* raw = nullptr;
  if (secure) {
    // Pages of its own: pinning works on pages and locks do not nest.
    const std::size_t page = base::PageBytes();
    capacity = (capacity + page - 1) / page * page;
    raw = ::operator new(capacity, std::align_val_t{page}, std::nothrow);
    if (raw != nullptr) base::PinMemory(raw, capacity);
  } else {
    raw = std::malloc(capacity);
  }
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<Header*>(raw);
  *header = Header{size, capacity, kMagic, secure ? 1u : 0u};
  if (secure) {
    SecureBlocks& blocks = secureBlocks();
    const std::lock_guard guard(blocks.lock);
    const auto start = reinterpret_cast<std::uintptr_t>(header + 1);
    blocks.ranges[start] = start + size;
  }
  return header + 1;
}

void release(void* block) {
  if (block == nullptr) return;
  Header* header = headerOf(block);
  // A block without the mark did not come from here (none should exist, as the allocator is
  // installed before libgcrypt allocates); leaking it is safer than freeing it wrongly.
  if (header->magic != kMagic) return;
  const std::size_t capacity = header->capacity;
  const bool secure = header->secure != 0;
  base::Wipe(header, capacity);
  if (secure) {
    {
      SecureBlocks& blocks = secureBlocks();
      const std::lock_guard guard(blocks.lock);
      blocks.ranges.erase(reinterpret_cast<std::uintptr_t>(block));
    }
    base::UnpinMemory(header, capacity);
    ::operator delete(header, std::align_val_t{base::PageBytes()});
  } else {
    std::free(header);
  }
}

void* allocatePlain(std::size_t size) { return allocate(size, false); }
void* allocateSecure(std::size_t size) { return allocate(size, true); }

int isSecure(const void* block) {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  SecureBlocks& blocks = secureBlocks();
  const std::lock_guard guard(blocks.lock);
  auto next = blocks.ranges.upper_bound(at);
  if (next == blocks.ranges.begin()) return 0;
  --next;
  return at < next->second || at == next->first ? 1 : 0;
}

// A resize always moves the block, so the old contents are wiped rather than left behind by
// the C library's realloc.
void* resize(void* block, std::size_t size) {
  if (block == nullptr) return allocate(size, false);
  const Header* header = headerOf(block);
  if (header->magic != kMagic) return nullptr;
  void* moved = allocate(size, header->secure != 0);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, size < header->size ? size : header->size);
  release(block);
  return moved;
}

}  // namespace

void InstallWipingAllocator() {
  gcry_set_allocation_handler(allocatePlain, allocateSecure, isSecure, resize, release);
}

}  // namespace crypto
