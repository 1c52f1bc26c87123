/*
 * Manages a growable byte array on secret pages. Every growth goes through tryReserve, which moves
 * the bytes to fresh pages, and all storage goes back through release, which wipes it. The
 * throwing and non-throwing calls differ only in how they report a failed allocation.
 */
#include "base/secret_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/secret_memory.hpp"

namespace base {
SecretBuffer::SecretBuffer(std::size_t size) { resize(size); }

SecretBuffer::SecretBuffer(std::span<const std::uint8_t> bytes) {
  resize(bytes.size());
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

SecretBuffer::SecretBuffer(std::string_view text) { append(text); }

SecretBuffer::~SecretBuffer() { release(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  // Without this test, a self-move would wipe the very bytes it should keep.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBuffer::push_back(std::uint8_t byte) {
  if (!try_push_back(byte)) throw std::bad_alloc();
}

bool SecretBuffer::try_push_back(std::uint8_t byte) noexcept {
  // Capacity is page-rounded: with 4096-byte pages, a full page asks for 8193 bytes and gets three
  // pages.
  if (size_ == capacity_ && !tryReserve(capacity_ * 2 + 1)) return false;
  data_[size_++] = byte;
  return true;
}

void SecretBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // The argument must not view this buffer, since growth wipes the old pages before the copy
  // below.
  if (capacity_ - size_ < bytes.size()) reserve(std::max(capacity_ * 2, size_ + bytes.size()));
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void SecretBuffer::pop_back() noexcept {
  if (size_ == 0) return;
  Wipe(data_ + --size_, 1);
}

void SecretBuffer::resize(std::size_t size) {
  if (size > capacity_) reserve(size);
  if (size > size_) {
    std::memset(data_ + size_, 0, size - size_);
  } else {
    Wipe(data_ + size, size_ - size);
  }
  size_ = size;
}

void SecretBuffer::clear() noexcept { release(); }

void SecretBuffer::reserve(std::size_t wanted) {
  if (!tryReserve(wanted)) throw std::bad_alloc();
}

bool SecretBuffer::tryReserve(std::size_t wanted) noexcept {
  std::size_t capacity = 0;
  // Allocating before releasing leaves the buffer untouched on failure.
  auto* fresh = static_cast<std::uint8_t*>(AllocateSecretPages(wanted, &capacity));
  if (fresh == nullptr) return false;
  if (size_ != 0) std::memcpy(fresh, data_, size_);
  // Saved because release() sets size_ to zero.
  const std::size_t size = size_;
  release();  // wipes the old copy
  data_ = fresh;
  size_ = size;
  capacity_ = capacity;
  return true;
}

void SecretBuffer::release() noexcept {
  // The full capacity is passed, not the size, because it decides how many pages are wiped and
  // freed.
  ReleaseSecretPages(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace base
