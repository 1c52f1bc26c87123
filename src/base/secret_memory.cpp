#include "base/secret_memory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace base {

void Wipe(void* data, std::size_t size) noexcept {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The empty statement takes the pointer and may read any memory, so the compiler has to
  // keep the zeros even when it can see that nothing else reads them.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

namespace {

// ---- The arena of secret pages --------------------------------------------------------------
// Secrets take whole pages of arenas that are pinned once, when they are made: a run's
// secrets then cost one lock call in all, not a lock and an unlock each. 16 pages hold a
// signing run's secrets at their peak and stay within the smallest default limit on locked
// memory (64 KiB); a block that does not fit gets an arena of its size.
constexpr std::size_t kArenaPages = 16;

struct Arena {
  std::uint8_t* base;
  std::size_t pages;
  bool* used;  // one flag per page
  Arena* next;

  bool holds(const void* block) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    return at >= start && at < start + pages * PageBytes();
  }

  // The first run of `count` free pages, taken; nullptr when there is none.
  std::uint8_t* take(std::size_t count) noexcept {
    for (std::size_t start = 0, free = 0; start + count <= pages;) {
      if (used[start + free]) {
        start += free + 1;
        free = 0;
      } else if (++free == count) {
        std::fill_n(used + start, count, true);
        return base + start * PageBytes();
      }
    }
    return nullptr;
  }

  bool empty() const noexcept { return std::none_of(used, used + pages, [](bool u) { return u; }); }
};

struct Arenas {
  std::mutex lock;
  Arena* first = nullptr;  // kept for the whole run, so it is pinned only once
};

Arenas& arenas() {
  static Arenas* all = new Arenas;  // outlives every static destructor
  return *all;
}

Arena* makeArena(std::size_t pages) noexcept {
  const std::size_t bytes = pages * PageBytes();
  auto* arena = new (std::nothrow) Arena{nullptr, pages, new (std::nothrow) bool[pages](), nullptr};
  if (arena == nullptr || arena->used == nullptr) {
    if (arena != nullptr) delete arena;
    return nullptr;
  }
  try {
    // The throwing form, so that a replaced aligned operator new sees every arena.
    arena->base = static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{PageBytes()}));
  } catch (const std::bad_alloc&) {
    delete[] arena->used;
    delete arena;
    return nullptr;
  }
  (void)PinMemory(arena->base, bytes);
  return arena;
}

void dropArena(Arena* arena) noexcept {
  const std::size_t bytes = arena->pages * PageBytes();
  UnpinMemory(arena->base, bytes);
  ::operator delete(arena->base, std::align_val_t{PageBytes()});
  delete[] arena->used;
  delete arena;
}

}  // namespace

void* AllocateSecretPages(std::size_t bytes, std::size_t* capacity) noexcept {
  const std::size_t page = PageBytes();
  if (bytes > SIZE_MAX - page) return nullptr;
  const std::size_t count = bytes == 0 ? 1 : (bytes + page - 1) / page;
  if (count > SIZE_MAX / page) return nullptr;
  Arenas& all = arenas();
  const std::lock_guard guard(all.lock);
  Arena** last = &all.first;
  for (; *last != nullptr; last = &(*last)->next) {
    if (std::uint8_t* block = (*last)->take(count)) {
      *capacity = count * page;
      return block;
    }
  }
  Arena* grown = makeArena(std::max(count, kArenaPages));
  if (grown == nullptr) return nullptr;
  *last = grown;
  *capacity = count * page;
  return grown->take(count);
}

void ReleaseSecretPages(void* pages, std::size_t capacity) noexcept {
  if (pages == nullptr) return;
  Wipe(pages, capacity);
  Arenas& all = arenas();
  const std::lock_guard guard(all.lock);
  for (Arena** at = &all.first; *at != nullptr; at = &(*at)->next) {
    Arena* arena = *at;
    if (!arena->holds(pages)) continue;
    const std::size_t first =
        static_cast<std::size_t>(static_cast<std::uint8_t*>(pages) - arena->base) / PageBytes();
    std::fill_n(arena->used + first, capacity / PageBytes(), false);
    // An arena grown for a peak goes back once it is empty; the first stays for the run.
    if (arena != all.first && arena->empty()) {
      *at = arena->next;
      dropArena(arena);
    }
    return;
  }
}

}  // namespace base
