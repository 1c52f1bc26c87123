// The standard streams on Windows: standard output gets the bytes as they are; standard
// error goes to a console as UTF-16 (so "·" shows as a middle dot whatever the console's
// code page), and anywhere else as the UTF-8 bytes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/utf16_windows.hpp"
#include "cli/output.hpp"

namespace cli {
namespace {

// Returns NO_ERROR or the error code of the failed write.
DWORD writeAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), MAXDWORD));
    DWORD wrote = 0;
    if (!WriteFile(handle, text.data(), chunk, &wrote, nullptr)) return GetLastError();
    text.remove_prefix(wrote);
  }
  return NO_ERROR;
}

}  // namespace

base::Result<void> WriteStdout(std::string_view text) {
  if (const DWORD error = writeAll(GetStdHandle(STD_OUTPUT_HANDLE), text); error != NO_ERROR) {
    return base::Fail("write /dev/stdout: " + base::SystemMessage(error));
  }
  return {};
}

void WriteStderr(std::string_view text) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) {
    (void)writeAll(handle, text);
    return;
  }
  const std::wstring wide = base::WideFromUtf8(text);
  std::wstring_view left = wide;
  while (!left.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left.size(), MAXDWORD));
    DWORD wrote = 0;
    if (!WriteConsoleW(handle, left.data(), chunk, &wrote, nullptr) || wrote == 0) return;
    left.remove_prefix(wrote);
  }
}

}  // namespace cli
