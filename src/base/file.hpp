// Reading and writing local files with bounds: nothing here reads more than its caller
// allows. Messages name the path as given: "open <path>: <reason>", "read <path>: <reason>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"

namespace base {

// Whether opening a named pipe waits until a program opens it for writing. Reads after an
// opening that did not wait still wait for data as usual, unless the caller reads only a
// file it has found regular (kNoWaitRegularOnly), for which that makes no difference and
// which saves a system call.
enum class PipeOpening { kNoWait, kNoWaitRegularOnly, kWaitForWriter };

// What the standard-input readers name in their messages: "read standard input: <reason>".
inline constexpr const char* kStandardInputName = "standard input";

// Where a bounded read of a file stopped: the file did not open, a read failed, or the file
// is past what the caller allows (too large, or not the regular file it must be).
enum class FileFailure { kOpen, kRead, kBound };

// A file reader's error: the message, and where the read stopped, so a caller tells a file
// it refuses from one it could not read without looking at the text.
struct FileError : Error {
  FileFailure failure = FileFailure::kOpen;
};

template <class T>
using FileResult = std::expected<T, FileError>;

struct FileInfo {
  bool regular = false;
  std::uint64_t size = 0;
};

// An open file, closed when the object goes away.
class InputFile {
 public:
  // Opens without waiting for a writer when the path is a named pipe, so a caller can
  // look at the file's kind before reading anything; it reads only a file Info() found
  // regular (kNoWaitRegularOnly).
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

  std::intptr_t handle_;
  std::string path_;
};

// How a small regular file is read: its size limit, and the owner's texts for a file that is
// not a regular file of at most `limit` bytes, and for one whose read fails once it passed.
struct SmallFileRule {
  std::size_t limit;
  std::string_view notSmall;
  std::string_view unreadable;
};

// Opens `path` without waiting on a named pipe and reads one byte past the limit at most, so
// a file that grows after the size check still cannot get past it. Fails with the open
// error (kOpen), `rule.notSmall` (kBound: not a regular file, or too large) or
// `rule.unreadable` (kRead).
FileResult<std::string> ReadSmallRegularFile(const std::string& path, const SmallFileRule& rule);

// Reads a whole file (also a pipe or a device); more than `limit` bytes is a kBound error.
// A named pipe that no program is writing to reads as empty rather than waiting for a
// writer, unless `opening` says to wait for one (a secret handed over through a pipe whose
// writer starts later): then the open waits for the writer and the read for its end.
FileResult<std::string> ReadWholeFile(const std::string& path, std::size_t limit);
FileResult<SecretBuffer> ReadSecretFile(const std::string& path, std::size_t limit,
                                        PipeOpening opening = PipeOpening::kNoWait);

// Standard input up to end of input or `limit` bytes, whichever comes first; errors are
// "read standard input: <reason>" (kRead). Standard input stays open.
FileResult<std::string> ReadStandardInputUpTo(std::size_t limit);

// "read <path>: file is larger than <limit> bytes": a bounded read that found more.
std::string LargerThanMessage(const std::string& path, std::size_t limit);
// The same as the kBound error of that read.
std::unexpected<FileError> FailLargerThan(const std::string& path, std::size_t limit);

// Creates a new file readable by its owner only; an existing file is never replaced. The
// file's bytes and its entry in the folder are on the disk before this returns (a power cut
// cannot leave an empty file behind a success); on any failure the file is removed.
Result<void> WriteNewFile(const std::string& path, std::span<const std::uint8_t> content);

}  // namespace base
