#include "base/secret_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/wipe.hpp"

namespace base {

SecretBuffer::SecretBuffer(std::size_t size) { resize(size); }

SecretBuffer::SecretBuffer(std::span<const std::uint8_t> bytes) {
  resize(bytes.size());
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

SecretBuffer::~SecretBuffer() { release(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBuffer::push_back(std::uint8_t byte) {
  if (size_ == capacity_) reserve(std::max<std::size_t>(64, capacity_ * 2));
  data_[size_++] = byte;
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

void SecretBuffer::reserve(std::size_t capacity) {
  auto* fresh = new std::uint8_t[capacity];
  PinMemory(fresh, capacity);
  if (size_ != 0) std::memcpy(fresh, data_, size_);
  const std::size_t size = size_;
  release();  // wipes the old copy
  data_ = fresh;
  size_ = size;
  capacity_ = capacity;
}

void SecretBuffer::release() noexcept {
  if (data_ != nullptr) {
    Wipe(data_, capacity_);
    UnpinMemory(data_, capacity_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace base
