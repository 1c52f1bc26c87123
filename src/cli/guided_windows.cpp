// The guided questions in a Windows console window. A path is read as one line through the
// console's wide-character input with line input and echo on, so the holder sees the dragged
// path and may edit it. While a question waits, Ctrl-C and Ctrl-Break end the question
// without an answer instead of ending the process, and a closing window ends the process
// with the status of a missing option. The window's width comes from its screen buffer, and
// the proof goes on the clipboard as CF_UNICODETEXT.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "base/file.hpp"
#include "base/utf16_windows.hpp"
#include "cli/exit.hpp"
#include "cli/guided.hpp"
#include "cli/output.hpp"

namespace cli {
namespace {

constexpr DWORD kModeForPathLine = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr DWORD kUnitsPerRead = 256;
// How long a read that ended without a line waits for the control handler, which the system
// runs on a thread of its own: removed before it ran, Ctrl-C would end the process.
constexpr DWORD kHandlerGraceMilliseconds = 100;

constexpr WORD kEnterScanCode = 0x1C;
// Another program may hold the clipboard open for a moment.
constexpr int kClipboardTries = 5;
constexpr DWORD kClipboardPauseMilliseconds = 20;

// Set by the control handler; gHandled is signalled once it ran.
std::atomic<bool> gInterrupted{false};
std::atomic<HANDLE> gHandled{nullptr};

// Ends a line read that an interrupt left waiting (Wine's console keeps it, and Windows may
// after Ctrl-Break) as a press of Enter would; a read that already ended leaves the key in
// the input, which the closing wait discards before it reads.
void pressEnter() {
  std::array<INPUT_RECORD, 2> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = keys[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_RETURN;
    key.wVirtualScanCode = kEnterScanCode;
    key.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  (void)WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), keys.data(),
                           static_cast<DWORD>(keys.size()), &written);
}

BOOL WINAPI endTheAnswer(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    gInterrupted = true;
    pressEnter();
    (void)SetEvent(gHandled.load());
    return TRUE;
  }
  // The window closes (or the session ends): nobody is left to read the usage text.
  ExitProcess(static_cast<UINT>(kExitUsage));
  return TRUE;
}

// One line as the console delivers it, CR LF included; nothing when the read failed, was
// interrupted or ended without a line.
std::optional<std::string> readTypedLine(HANDLE input) {
  std::wstring line;
  std::array<wchar_t, kUnitsPerRead> units{};
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(input, units.data(), kUnitsPerRead, &got, nullptr) || got == 0 ||
        gInterrupted.load()) {
      return std::nullopt;
    }
    const std::wstring_view chunk(units.data(), got);
    const std::size_t room = kMaxPathLineUnits - std::min(line.size(), kMaxPathLineUnits);
    line.append(chunk.substr(0, room));
    if (chunk.find(L'\n') != std::wstring_view::npos) return base::Utf8FromWide(line);
  }
}

bool isExistingFile(const std::string& path) {
  const auto file = base::InputFile::OpenNoWait(path);
  if (!file) return false;
  const auto info = file->Info();
  return info && info->regular;
}

bool openClipboard() {
  for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(kClipboardPauseMilliseconds);
  }
  return false;
}

class WindowsGuidedConsole final : public GuidedConsole {
 public:
  void Write(std::string_view text) override { WriteStderr(text); }

  std::size_t Width() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? static_cast<std::size_t>(width) : 0;
  }

  bool PutOnClipboard(std::string_view text) override {
    const std::wstring wide = base::WideFromUtf8(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return false;
    if (void* locked = GlobalLock(memory)) {
      std::memcpy(locked, wide.c_str(), bytes);
      (void)GlobalUnlock(memory);
    } else {
      (void)GlobalFree(memory);
      return false;
    }
    if (!openClipboard()) {
      (void)GlobalFree(memory);
      return false;
    }
    // Once SetClipboardData took it, the memory is the clipboard's.
    const bool taken = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    (void)CloseClipboard();
    if (!taken) (void)GlobalFree(memory);
    return taken;
  }

  std::optional<std::string> ReadAnswer() override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!GetConsoleMode(input, &saved)) return std::nullopt;
    gInterrupted = false;
    const HANDLE handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gHandled = handled;
    (void)SetConsoleCtrlHandler(endTheAnswer, TRUE);
    (void)SetConsoleMode(input, saved | kModeForPathLine);
    std::optional<std::string> line = readTypedLine(input);
    if (!line && handled != nullptr) (void)WaitForSingleObject(handled, kHandlerGraceMilliseconds);
    (void)SetConsoleMode(input, saved);
    (void)SetConsoleCtrlHandler(endTheAnswer, FALSE);
    gHandled = nullptr;
    if (handled != nullptr) (void)CloseHandle(handled);
    // The line that the handler's Enter ended is no answer.
    if (gInterrupted.load()) return std::nullopt;
    return line;
  }
};

}  // namespace

std::unique_ptr<GuidedConsole> GuidedConsoleFor(std::span<const std::string> arguments) {
  if (!IsGuidedStart(CurrentLaunchFacts(), arguments, isExistingFile)) return nullptr;
  return std::make_unique<WindowsGuidedConsole>();
}

}  // namespace cli
