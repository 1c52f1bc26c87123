// The console as the passphrase prompt sees it: a few platform calls around one read.
// prompt_posix.cpp and prompt_windows.cpp implement them over the real terminal; tests
// script fakes, so every prompt path runs without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"

namespace cli {

// Ctrl-Z: what a Windows console reads as the end of the input.
inline constexpr char kCtrlZ = '\x1A';

// How many units one read stored (0 means end of input), or the system's reason text.
using ReadCount = std::expected<std::size_t, std::string>;

// Typed input as the system delivers it: UTF-8 bytes from a POSIX terminal, UTF-16 units
// from a Windows console.
template <class Unit>
class TypedInput {
 public:
  virtual ~TypedInput() = default;
  // Blocks until at least one unit was typed; never stores more than `into` holds.
  virtual ReadCount Read(std::span<Unit> into) = 0;
};
using ByteInput = TypedInput<std::uint8_t>;
using WideInput = TypedInput<char16_t>;

// When the prompt is written relative to switching echo off.
enum class PromptOrder {
  // Write (the prompt), then Quiet: a Windows console keeps what was typed in between.
  kPromptThenQuiet,
  // Quiet, then Write (the prompt): a POSIX terminal drops pending keys when echo goes off,
  // so it must go off before anyone sees the prompt and starts typing.
  kQuietThenPrompt,
};

// The calls one prompt makes: IsInteractive, then Write (the prompt) and Quiet in the
// console's PromptOrder, then ReadLine, Restore, Write (the closing line feed).
class Console {
 public:
  virtual ~Console() = default;
  virtual PromptOrder Order() const = 0;
  // Whether standard input is an interactive terminal; reads nothing.
  virtual bool IsInteractive() = 0;
  // Writes to standard error; failures are ignored.
  virtual void Write(std::string_view text) = 0;
  // Switches echo and line editing off; a failure leaves the console as it was.
  virtual base::Result<void> Quiet() = 0;
  // Reads one passphrase line with the platform's editing keys.
  virtual base::Result<base::SecretBuffer> ReadLine() = 0;
  // Puts back what Quiet changed; failures are ignored.
  virtual void Restore() = 0;
};

// The real terminal (a console on Windows), that ReadPassphrase reads from; each platform's
// prompt file makes its own.
std::unique_ptr<Console> TerminalConsole();

// ReadPassphrase over any console: the terminal for ReadPassphrase itself, a fake in tests.
// `whenReading` runs between the prompt and echo going off, in the console's order, and
// ReadLine.
base::Result<base::SecretBuffer> ReadPassphraseFrom(Console& console, std::string_view prompt,
                                                    const std::function<void()>& whenReading = {});

}  // namespace cli
