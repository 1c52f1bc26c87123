/*
 * Bounded reads of files and standard input, built on the os layer's open, read and close calls.
 * One growing-buffer loop does the reading for all of them. Readers that refuse an oversized file
 * ask it for one byte beyond their limit, so the extra byte proves the excess; the "up to" readers
 * just stop. InputFile keeps its handle between calls so that a file's kind can be looked at
 * before its bytes are read.
 */
#include "base/file.hpp"

#include <algorithm>
#include <utility>

#include "base/file_system.hpp"

namespace base {
namespace {

std::unexpected<FileError> failAt(FileFailure failure, Error error) {
  return std::unexpected(FileError{std::move(error), failure});
}

// Reads into any byte container with resize() and data() until end of file or `limit`.
template <class Bytes>
FileResult<void> readInto(std::intptr_t handle, const std::string& path, std::size_t limit,
                          Bytes& data) {
  constexpr std::size_t kFirstChunk = 4096;
  std::size_t filled = 0;
  data.resize(std::min(limit, kFirstChunk));
  while (filled < limit) {
    // Doubles only when full and never past the limit: for a limit of 10000 the sizes run 4096,
    // 8192, 10000. The span passed below is therefore never empty, and a result of 0 can only mean
    // end of file.
    if (filled == data.size()) data.resize(std::min(limit, data.size() * 2));
    auto got = os::ReadSome(handle, path,
                            {reinterpret_cast<char*>(data.data()) + filled, data.size() - filled});
    if (!got) return failAt(FileFailure::kRead, got.error());
    if (*got == 0) break;
    filled += *got;
  }
  // Drops the unused tail of the last growth step; a limit of 0 skips the loop and gives empty
  // data.
  data.resize(filled);
  return {};
}

template <class Bytes>
FileResult<Bytes> readWhole(const std::string& path, std::size_t limit,
                            PipeOpening opening = PipeOpening::kNoWait) {
  auto handle = os::OpenForReading(path, opening);
  if (!handle) return failAt(FileFailure::kOpen, handle.error());
  Bytes data;
  auto read = readInto(*handle, path, limit + 1, data);
  // Closed before the result is looked at, so a failed read releases the handle too.
  os::Close(*handle);
  if (!read) return std::unexpected(read.error());
  if (data.size() > limit) return FailLargerThan(path, limit);
  return data;
}

}  // namespace

Result<InputFile> InputFile::OpenNoWait(const std::string& path) {
  auto handle = os::OpenForReading(path, PipeOpening::kNoWaitRegularOnly);
  if (!handle) return std::unexpected(handle.error());
  return InputFile(*handle, path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, os::kNoHandle)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this test a self-move would close the handle and then store it again as if open.
  if (this != &other) {
    os::Close(handle_);
    handle_ = std::exchange(other.handle_, os::kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

InputFile::~InputFile() { os::Close(handle_); }

Result<FileInfo> InputFile::Info() const { return os::QueryInfo(handle_, path_); }

Result<std::string> InputFile::ReadUpTo(std::size_t limit) {
  std::string data;
  // Only the message survives the conversion to Error, so ReadSmallRegularFile sets the failure
  // kind itself.
  if (auto read = readInto(handle_, path_, limit, data); !read) {
    return std::unexpected(read.error());
  }
  return data;
}

FileResult<std::string> ReadSmallRegularFile(const std::string& path,
                                             const SmallFileRule& rule) {
  auto file = InputFile::OpenNoWait(path);
  if (!file) return failAt(FileFailure::kOpen, file.error());
  const Error notSmall{std::string(rule.notSmall)};
  const auto info = file->Info();
  // A failed query is refused like a file of the wrong kind, before any byte is read.
  if (!info || !info->regular || info->size > rule.limit) {
    return failAt(FileFailure::kBound, notSmall);
  }
  auto text = file->ReadUpTo(rule.limit + 1);
  if (!text) return failAt(FileFailure::kRead, Error{std::string(rule.unreadable)});
  if (text->size() > rule.limit) return failAt(FileFailure::kBound, notSmall);
  return std::move(*text);
}

FileResult<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  return readWhole<std::string>(path, limit);
}

FileResult<SecretBuffer> ReadSecretFile(const std::string& path, std::size_t limit,
                                        PipeOpening opening) {
  return readWhole<SecretBuffer>(path, limit, opening);
}

// A result of exactly `limit` bytes may have been cut short, so a caller that must detect excess
// passes one more than it accepts.
FileResult<std::string> ReadStandardInputUpTo(std::size_t limit) {
  std::string data;
  if (auto read = readInto(os::StandardInput(), kStandardInputName, limit, data); !read) {
    return std::unexpected(read.error());
  }
  return data;
}

std::string LargerThanMessage(const std::string& path, std::size_t limit) {
  return "read " + path + ": file is larger than " + std::to_string(limit) + " bytes";
}

std::unexpected<FileError> FailLargerThan(const std::string& path, std::size_t limit) {
  return failAt(FileFailure::kBound, Error{LargerThanMessage(path, limit)});
}

Result<void> WriteNewFile(const std::string& path, std::span<const std::uint8_t> content) {
  return os::CreateExclusive(path, content);
}

}  // namespace base
