#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/file_system.hpp"

namespace base::os {
namespace {

Error systemError(const char* operation, const std::string& path, int error) {
  return Error{std::string(operation) + " " + path + ": " + std::strerror(error)};
}

// fsync until it is not interrupted; the errno of a failure, or 0.
int syncToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The folder that holds `path`, as open() takes it.
std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// A new file's name lives in its folder: that is flushed too, or a power cut could drop the
// entry of a file whose bytes reached the disk. Errors as "fsync <folder>: <reason>".
Result<void> syncFolderOf(const std::string& path) {
  const std::string folder = folderOf(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(systemError("open", folder, errno));
  const int error = syncToDisk(fd);
  ::close(fd);
  if (error != 0) return std::unexpected(systemError("fsync", folder, error));
  return {};
}

}  // namespace

Result<std::intptr_t> OpenForReading(const std::string& path, PipeOpening opening) {
  // Without O_NONBLOCK, opening a named pipe waits for its writer.
  const int waitFlag = opening == PipeOpening::kWaitForWriter ? 0 : O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | waitFlag);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  // O_NONBLOCK only kept open() from waiting for a writer; reads should wait for one that
  // is there (a pipe from another program), and end at once when there is none. It is the
  // one status flag open() was given, so clearing them all clears just it. A regular file
  // reads the same either way.
  if (opening == PipeOpening::kNoWait && ::fcntl(fd, F_SETFL, 0) < 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(systemError("open", path, error));
  }
  return fd;
}

std::intptr_t StandardInput() { return STDIN_FILENO; }

Result<FileInfo> QueryInfo(std::intptr_t handle, const std::string& path) {
  struct stat st {};
  if (::fstat(static_cast<int>(handle), &st) != 0) {
    return std::unexpected(systemError("stat", path, errno));
  }
  return FileInfo{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

Result<std::size_t> ReadSome(std::intptr_t handle, const std::string& path, std::span<char> into) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle), into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(systemError("read", path, errno));
  }
}

void Close(std::intptr_t handle) noexcept {
  if (handle != kNoHandle) ::close(static_cast<int>(handle));
}

Result<void> WriteAll(std::intptr_t handle, const std::string& name,
                      std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::unexpected(systemError("write", name, errno));
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return {};
}

Result<void> CreateExclusive(const std::string& path, std::span<const std::uint8_t> content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  if (auto written = WriteAll(fd, path, content); !written) {
    ::close(fd);
    ::unlink(path.c_str());  // leave no half-written file behind
    return written;
  }
  if (const int error = syncToDisk(fd); error != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(systemError("fsync", path, error));
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return std::unexpected(systemError("close", path, error));
  }
  if (auto synced = syncFolderOf(path); !synced) {
    ::unlink(path.c_str());
    return synced;
  }
  return {};
}

}  // namespace base::os
