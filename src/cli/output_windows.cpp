// The standard streams on Windows: standard output gets the bytes as they are; standard
// error goes to a console as UTF-16 (so "·" shows as a middle dot whatever the console's
// code page), and anywhere else as the UTF-8 bytes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/file_system.hpp"
#include "base/utf16_windows.hpp"
#include "cli/output.hpp"

namespace cli {
namespace {

base::Result<void> writeAll(HANDLE handle, const std::string& name, std::string_view text) {
  return base::os::WriteAll(reinterpret_cast<std::intptr_t>(handle), name,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

base::Result<void> WriteStdout(std::string_view text) {
  return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), "/dev/stdout", text);
}

void WriteStderr(std::string_view text) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) {
    (void)writeAll(handle, "/dev/stderr", text);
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
