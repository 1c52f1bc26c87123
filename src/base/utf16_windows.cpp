/*
 * Each converter calls the API twice, first without a buffer to learn the output length and then
 * into a string of that size, and SystemMessage sends the system's wide text through Utf8FromWide.
 */
#include "base/utf16_windows.hpp"

#include <windows.h>

#include <climits>

namespace base {

std::wstring WideFromUtf8(std::string_view text) {
  // The API takes the length as an int and fails on zero, so empty and oversized text both give an
  // empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring_view message(text != nullptr ? text : L"", text != nullptr ? length : 0);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) {
    message.remove_suffix(1);
  }
  // The view points into the buffer the system allocated, so the text is converted before
  // LocalFree releases it.
  std::string utf8 = Utf8FromWide(message);
  if (text != nullptr) LocalFree(text);
  if (utf8.empty()) return "winapi error #" + std::to_string(code);
  return utf8;
}

}  // namespace base
