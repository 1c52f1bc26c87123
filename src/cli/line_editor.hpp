// Line editing for the passphrase prompt, shared by both platforms and free of system
// calls: which keys end, erase and close the input, and UTF-16 to UTF-8 for Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"
#include "cli/console.hpp"

namespace cli {

// The keys a console understands besides ordinary characters. Carriage return always ends
// the line and backspace always erases.
struct EditKeys {
  bool lineFeedEnds = false;                  // a POSIX terminal delivers Enter as LF (ICRNL)
  std::optional<std::uint8_t> erase;          // the terminal's own erase key (VERASE)
  std::optional<std::uint8_t> endOfInput;     // Ctrl-Z on Windows, VEOF on POSIX
};

// What end of input before any byte fails with.
inline constexpr const char* kEndOfInputMessage = "EOF";

// A Windows console: LF is ignored, Ctrl-Z is end of input.
inline constexpr EditKeys kWindowsKeys{false, std::nullopt, kCtrlZ};

// What a reader fails with when the line cannot grow (returned, not thrown, so the prompt
// still gives the terminal back on its way out).
inline constexpr std::string_view kOutOfMemoryMessage = "out of memory";

// Both readers end the line at Enter, or at end of input once a byte was collected; they fail
// with kEndOfInputMessage at end of input before any byte, with "read stdin: <reason>" when a
// read fails, and with kOutOfMemoryMessage when the line cannot grow. Backspace removes the
// last whole character, not just its last byte.

// Reads one line from a POSIX terminal, one byte per read so nothing typed after Enter is
// taken from whoever reads the terminal next.
base::Result<base::SecretBuffer> ReadLine(ByteInput& input, const EditKeys& keys);

// Reads one line from a Windows console with kWindowsKeys, converting UTF-16 to UTF-8:
// a surrogate pair becomes one four-byte sequence, an unpaired surrogate U+FFFD.
base::Result<base::SecretBuffer> ReadLine(WideInput& input);

}  // namespace cli
