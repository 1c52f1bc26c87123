#include "cli/line_editor.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "base/utf8.hpp"
#include "base/secret_memory.hpp"

namespace cli {
namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::size_t kWideReadUnits = 64;  // a paste arrives in a few reads
constexpr const char* kReadErrorPrefix = "read stdin: ";

// Collects one line from typed bytes.
class LineEditor {
 public:
  enum class Step { More, Enter, EndOfInput, OutOfMemory };

  explicit LineEditor(const EditKeys& keys) : keys_(keys) {}

  Step Feed(std::uint8_t byte);

  // The line after Enter, or after end of input with at least one byte collected.
  base::Result<base::SecretBuffer> Finish(Step last);

 private:
  void eraseCharacter() noexcept;

  EditKeys keys_;
  base::SecretBuffer line_;
};

using Step = LineEditor::Step;

// A fixed buffer for typed units that is wiped when it goes out of scope.
template <class T, std::size_t N>
struct WipedArray {
  std::array<T, N> units{};
  ~WipedArray() { base::Wipe(units.data(), sizeof(units)); }
};

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence this byte starts; 0 when it starts none.
std::size_t sequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 0;
}

// Feeds the UTF-8 form of one character; stops at the first byte that ends the line.
Step feedCharacter(LineEditor& editor, char32_t code) {
  WipedArray<std::uint8_t, 4> bytes;
  const std::size_t length = base::EncodeUtf8(code, bytes.units);
  for (std::size_t i = 0; i < length; ++i) {
    if (const Step step = editor.Feed(bytes.units[i]); step != Step::More) return step;
  }
  return Step::More;
}

base::Error readError(const std::string& reason) { return {kReadErrorPrefix + reason}; }

Step LineEditor::Feed(std::uint8_t byte) {
  if (byte == kCarriageReturn || (byte == kLineFeed && keys_.lineFeedEnds)) return Step::Enter;
  if (byte == kLineFeed) return Step::More;
  if (keys_.endOfInput && byte == *keys_.endOfInput) return Step::EndOfInput;
  if (byte == kBackspace || (keys_.erase && byte == *keys_.erase)) {
    eraseCharacter();
    return Step::More;
  }
  return line_.try_push_back(byte) ? Step::More : Step::OutOfMemory;
}

base::Result<base::SecretBuffer> LineEditor::Finish(Step last) {
  if (last == Step::OutOfMemory) return base::Fail(std::string(kOutOfMemoryMessage));
  if (last == Step::EndOfInput && line_.empty()) return base::Fail(std::string(kEndOfInputMessage));
  return std::move(line_);
}

// Removes the last character: a complete UTF-8 sequence as a whole, any other byte alone,
// so a malformed tail never takes a well-formed character with it.
void LineEditor::eraseCharacter() noexcept {
  const std::size_t size = line_.size();
  if (size == 0) return;
  std::size_t start = size - 1;
  while (start > 0 && size - start < 4 && isContinuation(line_.data()[start])) --start;
  const bool whole = sequenceLength(line_.data()[start]) == size - start;
  line_.resize(whole ? start : size - 1);
}

}  // namespace

base::Result<base::SecretBuffer> ReadLine(ByteInput& input, const EditKeys& keys) {
  LineEditor editor(keys);
  WipedArray<std::uint8_t, 1> byte;
  for (;;) {
    const ReadCount got = input.Read(byte.units);
    if (!got) return std::unexpected(readError(got.error()));
    const Step step = *got == 0 ? Step::EndOfInput : editor.Feed(byte.units[0]);
    if (step != Step::More) return editor.Finish(step);
  }
}

base::Result<base::SecretBuffer> ReadLine(WideInput& input) {
  LineEditor editor(kWindowsKeys);
  WipedArray<char16_t, kWideReadUnits> units;
  WipedArray<char16_t, 1> high;  // a high surrogate waiting for its low half, or 0
  for (;;) {
    const ReadCount got = input.Read(units.units);
    if (!got) return std::unexpected(readError(got.error()));
    if (*got == 0) {
      Step step = Step::EndOfInput;
      if (high.units[0] != 0) step = feedCharacter(editor, base::kReplacementCharacter);
      return editor.Finish(step == Step::More ? Step::EndOfInput : step);
    }
    for (std::size_t i = 0; i < *got; ++i) {
      const char16_t unit = units.units[i];
      Step step = Step::More;
      if (high.units[0] != 0 && base::IsLowSurrogate(unit)) {
        const char32_t code = base::CombineSurrogates(high.units[0], unit);
        high.units[0] = 0;
        step = feedCharacter(editor, code);
      } else {
        if (high.units[0] != 0) step = feedCharacter(editor, base::kReplacementCharacter);
        high.units[0] = 0;
        if (step != Step::More) return editor.Finish(step);  // out of memory
        if (base::IsHighSurrogate(unit)) {
          high.units[0] = unit;
        } else {
          step = feedCharacter(editor, base::IsLowSurrogate(unit) ? base::kReplacementCharacter : unit);
        }
      }
      if (step != Step::More) return editor.Finish(step);
    }
  }
}

}  // namespace cli
