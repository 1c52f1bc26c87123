// Text at the Windows API boundary: the programs work in UTF-8, the wide API in UTF-16.
// Windows-only; the platform files of every module share these.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The system's text for a Windows error code (GetLastError), as UTF-8 without the closing
// CR LF; "winapi error #<code>" when the system has none.
std::string SystemMessage(unsigned long code);

}  // namespace base
