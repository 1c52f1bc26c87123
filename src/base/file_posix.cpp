#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file.hpp"

namespace base {
namespace {

Error systemError(const char* operation, const std::string& path, int error) {
  return Error{std::string(operation) + " " + path + ": " + std::strerror(error)};
}

Result<int> openFile(const std::string& path, int extraFlags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  return fd;
}

Result<std::string> readUpTo(int fd, const std::string& path, std::size_t limit) {
  std::string data;
  data.resize(limit < 65536 ? limit : 65536);
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == data.size()) data.resize(std::min(limit, data.size() * 2));
    const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError("read", path, errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  return data;
}

}  // namespace

Result<InputFile> InputFile::OpenNoWait(const std::string& path) {
  auto fd = openFile(path, O_NONBLOCK);
  if (!fd) return std::unexpected(fd.error());
  return InputFile(*fd, path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

InputFile::~InputFile() { close(); }

void InputFile::close() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<FileInfo> InputFile::Info() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) {
    return std::unexpected(systemError("stat", path_, errno));
  }
  return FileInfo{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

Result<std::string> InputFile::ReadUpTo(std::size_t limit) {
  return readUpTo(static_cast<int>(handle_), path_, limit);
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  auto fd = openFile(path, 0);
  if (!fd) return std::unexpected(fd.error());
  auto data = readUpTo(*fd, path, limit + 1);
  ::close(*fd);
  if (data && data->size() > limit) {
    return Fail("read " + path + ": file is larger than " + std::to_string(limit) + " bytes");
  }
  return data;
}

}  // namespace base
