// The passphrase prompt on a Windows console. The read works on a duplicate of the input
// handle with line input and echo off, and the saved console mode comes back on every
// path, also when Ctrl-C or Ctrl-Break ends the process meanwhile.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/utf16_windows.hpp"
#include "cli/line_editor.hpp"
#include "cli/output.hpp"
#include "cli/console.hpp"
#include "cli/prompt.hpp"

namespace cli {
namespace {

constexpr DWORD kModeSetForRead = ENABLE_PROCESSED_INPUT;
constexpr DWORD kModeClearedForRead = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

// Shared with the control handler, which runs on a thread of its own.
HANDLE gInput = nullptr;
DWORD gSavedMode = 0;
std::atomic<bool> gModeChanged{false};

base::Error lastError() { return {base::SystemMessage(GetLastError())}; }

bool validHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Gives the console its saved mode back, dropping first what was typed and not read: a
// passphrase pasted twice would otherwise reach the shell, shown and kept in its history.
void restoreConsole() {
  (void)FlushConsoleInputBuffer(gInput);
  (void)SetConsoleMode(gInput, gSavedMode);
}

// Ctrl-C and Ctrl-Break end the process through the default handling, which would leave the
// console without echo; this puts the saved mode back first.
BOOL WINAPI onControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && gModeChanged.load()) {
    restoreConsole();
  }
  return FALSE;
}

class ConsoleInput final : public WideInput {
 public:
  explicit ConsoleInput(HANDLE handle) : handle_(handle) {}

  ReadCount Read(std::span<char16_t> into) override {
    DWORD got = 0;
    if (!ReadConsoleW(handle_, into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
      return std::unexpected(base::SystemMessage(GetLastError()));
    }
    return static_cast<std::size_t>(got);
  }

 private:
  HANDLE handle_;
};

class WindowsConsole final : public Console {
 public:
  WindowsConsole() : input_(GetStdHandle(STD_INPUT_HANDLE)) {}

  // The console keeps keys typed before the mode changes, so the prompt may come first.
  PromptOrder Order() const override { return PromptOrder::kPromptThenQuiet; }

  bool IsInteractive() override {
    DWORD mode = 0;
    return validHandle(input_) && GetConsoleMode(input_, &mode);
  }

  void Write(std::string_view text) override { WriteStderr(text); }

  base::Result<void> Quiet() override {
    DWORD saved = 0;
    if (!GetConsoleMode(input_, &saved)) return std::unexpected(lastError());
    gInput = input_;
    gSavedMode = saved;
    (void)SetConsoleCtrlHandler(onControl, TRUE);
    if (!SetConsoleMode(input_, (saved | kModeSetForRead) & ~kModeClearedForRead)) {
      const base::Error error = lastError();
      (void)SetConsoleCtrlHandler(onControl, FALSE);
      return std::unexpected(error);
    }
    gModeChanged = true;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, input_, process, &duplicate_, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      const base::Error error = lastError();
      duplicate_ = nullptr;
      Restore();
      return std::unexpected(error);
    }
    return {};
  }

  base::Result<base::SecretBuffer> ReadLine() override {
    ConsoleInput input(duplicate_);
    return cli::ReadLine(input);
  }

  // The duplicate first, then the unread keys and the mode; failures are ignored.
  void Restore() override {
    if (validHandle(duplicate_)) (void)CloseHandle(duplicate_);
    duplicate_ = nullptr;
    restoreConsole();
    gModeChanged = false;
    (void)SetConsoleCtrlHandler(onControl, FALSE);
  }

 private:
  HANDLE input_;
  HANDLE duplicate_ = nullptr;
};

}  // namespace

std::unique_ptr<Console> TerminalConsole() { return std::make_unique<WindowsConsole>(); }

}  // namespace cli
