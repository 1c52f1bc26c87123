// Reading local files with bounds: nothing here reads more than its caller allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace base {

struct FileInfo {
  bool regular = false;
  std::uint64_t size = 0;
};

// An open file, closed when the object goes away. Messages name the path as given:
// "open <path>: <reason>", "read <path>: <reason>".
class InputFile {
 public:
  // Opens without waiting for a writer when the path is a named pipe, so a caller can
  // look at the file's kind before reading anything.
  static Result<InputFile> OpenNoWait(const std::string& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  Result<FileInfo> Info() const;

  // Reads until end of file or until `limit` bytes have been read, whichever comes first.
  Result<std::string> ReadUpTo(std::size_t limit);

 private:
  InputFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void close() noexcept;

  std::intptr_t handle_ = -1;
  std::string path_;
};

// Reads a whole file (also a pipe or a device); more than `limit` bytes is an error.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit);

}  // namespace base
