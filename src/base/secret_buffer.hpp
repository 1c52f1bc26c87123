// A byte buffer for secrets: on pages of its own, pinned in memory, wiped on destruction,
// on move-from and whenever it grows or shrinks, so no copy of a secret is left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::size_t size);  // zero-filled
  explicit SecretBuffer(std::span<const std::uint8_t> bytes);
  explicit SecretBuffer(std::string_view text);
  ~SecretBuffer();

  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  std::span<std::uint8_t> bytes() noexcept { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
  std::string_view view() const noexcept {
    return {reinterpret_cast<const char*>(data_), size_};
  }

  void push_back(std::uint8_t byte);  // throws std::bad_alloc when no memory can be had
  // As push_back, but false, with the bytes as they were, when no memory can be had: for
  // callers that must end their own way, such as a prompt that gives the terminal back.
  [[nodiscard]] bool try_push_back(std::uint8_t byte) noexcept;
  void append(std::string_view bytes);  // growth moves the bytes and wipes the old copy
  void pop_back() noexcept;   // wipes the removed byte
  void resize(std::size_t size);  // new bytes are zero; removed bytes are wiped
  void clear() noexcept;      // wipes and releases the storage

 private:
  void reserve(std::size_t capacity);
  [[nodiscard]] bool tryReserve(std::size_t capacity) noexcept;
  void release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace base
