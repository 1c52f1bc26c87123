// base/file_system.hpp over the wide Windows API: UTF-8 paths become UTF-16, reasons are
// the system's own texts.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/file_system.hpp"
#include "base/utf16_windows.hpp"

namespace base::os {
namespace {

Error systemError(const char* operation, const std::string& path, DWORD code) {
  return Error{std::string(operation) + " " + path + ": " + SystemMessage(code)};
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

struct LocalDeleter {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalDeleter>;

// A descriptor owned by the current user that lets that user read, write and delete and
// nobody else anything, inheriting nothing from the directory (Wine maps it to owner and
// group mode bits); NO_ERROR or the error code in `error`.
SecurityDescriptor currentUserOnly(DWORD& error) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    error = GetLastError();
    return nullptr;
  }
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> tokenUser(size);
  wchar_t* sid = nullptr;
  const bool haveSid =
      size != 0 && GetTokenInformation(token, TokenUser, tokenUser.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid, &sid);
  error = haveSid ? NO_ERROR : GetLastError();
  CloseHandle(token);
  if (!haveSid) return nullptr;
  const std::wstring user(sid);
  const std::wstring sddl = L"O:" + user + L"D:P(A;;FRFWSD;;;" + user + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    error = GetLastError();
    return nullptr;
  }
  return SecurityDescriptor(descriptor);
}

}  // namespace

// Named pipes never block in CreateFileW. A directory opens too (backup semantics), so the
// caller's regular-file test is what refuses it.
// A Windows named pipe exists only once its server (the writer) made it, so there is no
// writer to wait for: both openings are the same.
Result<std::intptr_t> OpenForReading(const std::string& path, PipeOpening) {
  const HANDLE handle =
      CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::unexpected(systemError("open", path, GetLastError()));
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

std::intptr_t StandardInput() { return reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE)); }

// Only a disk file that is no directory is regular: the NUL device and pipes are not,
// whatever their attributes say.
Result<FileInfo> QueryInfo(std::intptr_t handle, const std::string& path) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(toHandle(handle));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    return std::unexpected(systemError("stat", path, GetLastError()));
  }
  if (type != FILE_TYPE_DISK) return FileInfo{false, 0};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(toHandle(handle), &info)) {
    return std::unexpected(systemError("stat", path, GetLastError()));
  }
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return FileInfo{!directory, size};
}

// A pipe whose writer has gone away is at its end, as on POSIX.
Result<std::size_t> ReadSome(std::intptr_t handle, const std::string& path, std::span<char> into) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), MAXDWORD));
  DWORD got = 0;
  if (!ReadFile(toHandle(handle), into.data(), want, &got, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(systemError("read", path, code));
  }
  return static_cast<std::size_t>(got);
}

void Close(std::intptr_t handle) noexcept {
  if (handle != kNoHandle) (void)CloseHandle(toHandle(handle));
}

Result<void> WriteAll(std::intptr_t handle, const std::string& name,
                      std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    DWORD wrote = 0;
    if (!WriteFile(toHandle(handle), bytes.data(), chunk, &wrote, nullptr)) {
      return std::unexpected(systemError("write", name, GetLastError()));
    }
    bytes = bytes.subspan(wrote);
  }
  return {};
}

Result<void> CreateExclusive(const std::string& path, std::span<const std::uint8_t> content) {
  DWORD error = NO_ERROR;
  const SecurityDescriptor descriptor = currentUserOnly(error);
  if (!descriptor) return std::unexpected(systemError("open", path, error));
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  const std::wstring widePath = WideFromUtf8(path);
  const HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::unexpected(systemError("open", path, GetLastError()));
  }

  if (auto written = WriteAll(reinterpret_cast<std::intptr_t>(handle), path, content); !written) {
    (void)CloseHandle(handle);
    (void)DeleteFileW(widePath.c_str());  // leave no half-written file behind
    return written;
  }
  // The bytes and the file's metadata reach the disk before the file counts as written.
  // The folder is not flushed: Windows documents flushing a file, or a whole volume with
  // administrator rights, not a folder.
  if (!FlushFileBuffers(handle)) {
    const DWORD code = GetLastError();
    (void)CloseHandle(handle);
    (void)DeleteFileW(widePath.c_str());
    return std::unexpected(systemError("flush", path, code));
  }
  // As on POSIX: a file whose close failed may not hold what was written, so it goes too.
  if (!CloseHandle(handle)) {
    const DWORD code = GetLastError();
    (void)DeleteFileW(widePath.c_str());
    return std::unexpected(systemError("close", path, code));
  }
  return {};
}

}  // namespace base::os
