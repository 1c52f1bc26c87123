// Prints the text on the clipboard (CF_UNICODETEXT) as UTF-8 to standard output, so a test
// can read what a run left there; exits 1 when the clipboard holds no text.
//   clipboard_probe.exe
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  if (!OpenClipboard(nullptr)) return 1;
  int status = 1;
  if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
      std::string utf8(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
      if (bytes > 0 && WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr,
                                           nullptr) == bytes) {
        utf8.pop_back();  // the closing NUL
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        status = 0;
      }
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return status;
}
