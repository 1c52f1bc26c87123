#include "crypto/wiping_allocator.hpp"

#include <gcrypt.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "base/secret_memory.hpp"

namespace crypto {
namespace {

// The secure blocks: pages of their own in the pinned arena of secret pages, kept out of swap
// where the system allows. libgcrypt also asks whether any pointer is secure, its callers'
// buffers and string constants included, so the answer comes from this table and never from
// memory around the pointer; a run holds only a few such blocks.
struct SecureBlock {
  std::size_t size;      // bytes handed out
  std::size_t capacity;  // bytes taken: whole pages
};
struct SecureBlocks {
  std::mutex lock;
  std::map<std::uintptr_t, SecureBlock> blocks;
};

SecureBlocks& secureBlocks() {
  static SecureBlocks* blocks = new SecureBlocks;  // outlives every static destructor
  return *blocks;
}

// The secure block starting at `block`, if it is one.
bool findSecure(const void* block, SecureBlock* found) {
  SecureBlocks& table = secureBlocks();
  const std::lock_guard guard(table.lock);
  const auto at = table.blocks.find(reinterpret_cast<std::uintptr_t>(block));
  if (at == table.blocks.end()) return false;
  *found = at->second;
  return true;
}

void* allocatePlain(std::size_t size) {
  if (size > SIZE_MAX / 2) return nullptr;  // no such memory; and sanitizers abort on it
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateSecure(std::size_t size) {
  std::size_t capacity = 0;
  void* block = base::AllocateSecretPages(size, &capacity);
  if (block == nullptr) return nullptr;
  SecureBlocks& table = secureBlocks();
  const std::lock_guard guard(table.lock);
  table.blocks[reinterpret_cast<std::uintptr_t>(block)] = SecureBlock{size, capacity};
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  SecureBlock secure{};
  if (findSecure(block, &secure)) {
    {
      SecureBlocks& table = secureBlocks();
      const std::lock_guard guard(table.lock);
      table.blocks.erase(reinterpret_cast<std::uintptr_t>(block));
    }
    base::ReleaseSecretPages(block, secure.capacity);
    return;
  }
  std::free(block);
}

int isSecure(const void* block) {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  SecureBlocks& table = secureBlocks();
  const std::lock_guard guard(table.lock);
  auto next = table.blocks.upper_bound(at);
  if (next == table.blocks.begin()) return 0;
  --next;
  return at < next->first + next->second.capacity ? 1 : 0;
}

// A secure block is always moved by a resize, so its old contents are wiped rather than
// left behind by the C library's realloc.
void* resize(void* block, std::size_t size) {
  SecureBlock secure{};
  if (block == nullptr || !findSecure(block, &secure)) {
    if (size > SIZE_MAX / 2) return nullptr;
    return std::realloc(block, size == 0 ? 1 : size);
  }
  void* moved = allocateSecure(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, size < secure.size ? size : secure.size);
  release(block);
  return moved;
}

}  // namespace

void InstallWipingAllocator() {
  gcry_set_allocation_handler(allocatePlain, allocateSecure, isSecure, resize, release);
}

}  // namespace crypto
