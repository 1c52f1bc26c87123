// The prompt's editing rules and call order, through scripted consoles.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.hpp"
#include "cli/line_editor.hpp"
#include "cli/prompt.hpp"

namespace {

// One scripted read: the units it delivers, or the reason it fails with.
template <class Unit>
struct Chunk {
  // The unit type picks the view so that plain literals script bytes and u"" literals script
  // UTF-16. The view owns nothing; the scripts here point at string literals, which outlive every
  // copy of a chunk.
  std::basic_string_view<std::conditional_t<sizeof(Unit) == 1, char, char16_t>> units;
  // A set error wins over the units: Read fails without delivering them. The default lets a chunk
  // be written as its text alone.
  std::optional<std::string> error = std::nullopt;
};
using ByteChunk = Chunk<std::uint8_t>;
using WideChunk = Chunk<char16_t>;

// Delivers the script read by read, splitting a chunk across reads that take fewer units;
// past the script every read is end of input.
template <class Unit>
class ScriptedInput final : public cli::TypedInput<Unit> {
 public:
  // The script is taken by value, so a const table row is copied and each input starts from its
  // own beginning.
  explicit ScriptedInput(std::vector<Chunk<Unit>> script) : script_(std::move(script)) {}

  // One call takes units from one chunk at most, even when the span has room for more. That is how
  // a case can place a surrogate pair across two reads. A chunk with neither units nor an error
  // returns 0, which reads as end of input.
  cli::ReadCount Read(std::span<Unit> into) override {
    // Nothing moves here, so repeated reads at the end keep answering 0.
    if (next_ == script_.size()) return 0;
    const Chunk<Unit>& chunk = script_[next_];
    if (chunk.error) {
      // Stepping past the chunk first makes the failure happen once; a later read goes on with
      // what follows it.
      ++next_;
      return std::unexpected(*chunk.error);
    }
    // With room for two units, the chunk "ab\ncd" is delivered as 2, 2 and 1.
    const std::size_t count = std::min(into.size(), chunk.units.size() - offset_);
    // Where char is signed, 0xC3 is held as a negative value; the cast brings back the byte 0xC3.
    for (std::size_t i = 0; i < count; ++i) into[i] = static_cast<Unit>(chunk.units[offset_ + i]);
    offset_ += count;
    // A finished chunk is left at once, with the offset back at zero, so past the end of the
    // script the offset is zero too. Unread relies on that.
    if (offset_ == chunk.units.size()) {
      ++next_;
      offset_ = 0;
    }
    return count;
  }

  // Units of the script that no read has taken.
  std::size_t Unread() const {
    // The sum counts the current chunk whole, then takes off the part already delivered. After
    // "ab\n" out of "ab\ncd" that is 5 - 3 = 2. At the end both terms are zero, so the unsigned
    // subtraction cannot wrap.
    std::size_t left = 0;
    for (std::size_t i = next_; i < script_.size(); ++i) left += script_[i].units.size();
    return left - offset_;
  }

 private:
  std::vector<Chunk<Unit>> script_;
  // Index of the chunk the next read takes from; equal to the script's size once everything is
  // delivered.
  std::size_t next_ = 0;
  // Units already delivered from that chunk alone, not from the whole script.
  std::size_t offset_ = 0;
};

// The passphrase, or "error: " and the message.
std::string outcome(const base::Result<base::SecretBuffer>& result) {
  // Success and failure share one string, so a table needs a single expected column. A passphrase
  // that itself began with "error: " would look like a failure; no case uses one.
  if (!result) return "error: " + result.error().message;
  return std::string(result->view());
}

constexpr cli::EditKeys kTerminalKeys{true, 0x7F, 0x04};  // DEL erases, Ctrl-D ends input

struct ByteCase {
  const char* name;
  std::vector<ByteChunk> script;
  // In the form outcome gives: the passphrase's bytes, or "error: " and the message.
  std::string expected;
  // Last and defaulted, so that just the rows about other keys have to name them.
  cli::EditKeys keys = kTerminalKeys;
};

TEST(ReadLineFromTerminal, EditsTheTypedBytes) {
  const std::string eof = "error: " + std::string(cli::kEndOfInputMessage);
  // Some literals are split, as in "\b\x7f" "a\n", because a hex escape takes every hex digit
  // after it: unsplit, the a would join the escape. In the cut-short row, E2 announces three bytes
  // but one continuation follows, so backspace takes 82 and leaves E2. In the row after it, two
  // backspaces take two of the four 80 bytes.
  const std::vector<ByteCase> cases = {
      {"backspace erases the last character", {{"ab\bc\n"}}, "ac"},
      {"the terminal's erase key erases, CR ends too", {{"ab\x7f"}, {"c\r"}}, "ac"},
      {"backspace on nothing does nothing", {{"\b\x7f" "a\n"}}, "a"},
      {"backspace erases a two-byte character whole", {{"x\xC3\xA9\b\n"}}, "x"},
      {"backspace erases a three-byte character whole", {{"\xE2\x82\xAC\b\n"}}, ""},
      {"backspace erases a four-byte character whole", {{"a\xF0\x9F\x94\x91\b\n"}}, "a"},
      {"a stray continuation byte goes alone", {{"a\x80\b\n"}}, "a"},
      {"a cut-short sequence loses one byte at a time", {{"a\xE2\x82\b\n"}}, "a\xE2"},
      {"four continuation bytes go one at a time", {{"\xC3\x80\x80\x80\x80\b\b\n"}}, "\xC3\x80\x80"},
      {"non-ASCII bytes are kept as typed", {{"\xC3\xA9\n"}}, "\xC3\xA9"},
      {"Enter alone gives an empty passphrase", {{"\n"}}, ""},
      {"the EOF key first", {{"\x04"}}, eof},
      {"the EOF key after erasing everything", {{"a\xC3\xA9\b\b\x04"}}, eof},
      {"the EOF key after some bytes ends the line", {{"ab\x04" "cd\n"}}, "ab"},
      {"end of input first", {}, eof},
      {"end of input after some bytes ends the line", {{"ab"}}, "ab"},
      {"a read error", {{"ab"}, {"", "Input/output error"}}, "error: read stdin: Input/output error"},
      {"disabled keys are ordinary bytes",
       {{"a\x7f\x04\n"}},
       "a\x7f\x04",
       cli::EditKeys{true, std::nullopt, std::nullopt}},
  };
  for (const ByteCase& c : cases) {
    // Adds the row's name to a failure; the expectation below does not stop the loop, so the
    // remaining rows still run.
    SCOPED_TRACE(c.name);
    ScriptedInput<std::uint8_t> input(c.script);
    EXPECT_EQ(outcome(cli::ReadLine(input, c.keys)), c.expected);
  }
}

TEST(ReadLineFromTerminal, LeavesWhatFollowsEnterUnread) {
  // All five units sit in one chunk, so a read asking for more than the line needs would be given
  // c and d as well.
  ScriptedInput<std::uint8_t> input({{"ab\ncd"}});
  EXPECT_EQ(outcome(cli::ReadLine(input, kTerminalKeys)), "ab");
  // Enter is the third of five units; exactly two left means the reads took nothing beyond it.
  EXPECT_EQ(input.Unread(), 2u);
}

// There is no keys column: this ReadLine overload takes the input alone.
struct WideCase {
  const char* name;
  std::vector<WideChunk> script;
  std::string expected;
};

TEST(ReadLineFromConsole, EditsAndConvertsTheTypedUnits) {
  const std::string eof = "error: " + std::string(cli::kEndOfInputMessage);
  // U+FFFD in UTF-8, expected wherever a surrogate has no partner, since UTF-8 has no encoding for
  // a lone one.
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string key = "\xF0\x9F\x94\x91";  // U+1F511, the pair D83D DD11
  const std::vector<WideCase> cases = {
      {"backspace erases the last character", {{u"ab\bc\r"}}, "ac"},
      {"backspace on nothing does nothing", {{u"\b\ba\r"}}, "a"},
      {"a line feed is ignored", {{u"a\nb\r"}}, "ab"},
      {"DEL is an ordinary character", {{u"\x7f\r"}}, "\x7f"},
      {"Enter alone gives an empty passphrase", {{u"\r"}}, ""},
      {"Ctrl-Z first", {{u"\x1a"}}, eof},
      {"Ctrl-Z after erasing everything", {{u"a\u00e9\b\b\x1a"}}, eof},
      {"Ctrl-Z after some characters ends the line", {{u"ab\x1a" u"cd\r"}}, "ab"},
      {"end of input first", {}, eof},
      {"end of input after some characters ends the line", {{u"ab"}}, "ab"},
      {"a BMP character becomes UTF-8", {{u"\u00e9\u20ac\r"}}, "\xC3\xA9\xE2\x82\xAC"},
      {"backspace erases a BMP character whole", {{u"x\u20ac\b\r"}}, "x"},
      {"a surrogate pair becomes one four-byte sequence", {{u"\xD83D\xDD11\r"}}, key},
      {"a pair split across two reads", {{u"a\xD83D"}, {u"\xDD11\r"}}, "a" + key},
      {"backspace erases a pair whole", {{u"a\xD83D\xDD11\b\r"}}, "a"},
      {"a lone high surrogate before Enter", {{u"\xD83D\r"}}, replacement},
      {"a lone high surrogate at end of input", {{u"\xD83D"}}, replacement},
      {"a lone low surrogate", {{u"\xDD11x\r"}}, replacement + "x"},
      {"a high surrogate followed by a character", {{u"\xD83Dx\r"}}, replacement + "x"},
      {"two high surrogates, then a low", {{u"\xD83D\xD83D\xDD11\r"}}, replacement + key},
      {"a read error", {{u"ab"}, {u"", "The handle is invalid."}},
       "error: read stdin: The handle is invalid."},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedInput<char16_t> input(c.script);
    EXPECT_EQ(outcome(cli::ReadLine(input)), c.expected);
  }
}

// Records the calls the prompt makes and answers them from a script.
class FakeConsole final : public cli::Console {
 public:
  cli::PromptOrder order = cli::PromptOrder::kPromptThenQuiet;
  bool interactive = true;
  // A default result counts as success: the rows that give {} go on to the read.
  base::Result<void> quiet;
  // Starts as a failure, so a test that forgets to script a line sees this message instead of an
  // empty passphrase.
  base::Result<base::SecretBuffer> line = base::Fail("nothing scripted");
  std::vector<std::string> calls;

  // Not recorded, so the expected call lists say nothing about when or how often the order is
  // asked for.
  cli::PromptOrder Order() const override { return order; }
  bool IsInteractive() override {
    calls.push_back("interactive?");
    return interactive;
  }
  void Write(std::string_view text) override { calls.push_back("write " + std::string(text)); }
  base::Result<void> Quiet() override {
    calls.push_back("quiet");
    return quiet;
  }
  base::Result<base::SecretBuffer> ReadLine() override {
    calls.push_back("read");
    // The line is moved out, so a console is good for one read.
    return std::move(line);
  }
  void Restore() override { calls.push_back("restore"); }
};

// Each row fixes both the result and the complete list of calls. Once quiet has succeeded, restore
// follows the read whether it worked or failed, and the newline comes after restore.
TEST(ReadPassphraseFrom, CallsTheConsoleInItsOrderOnEveryPath) {
  using enum cli::PromptOrder;
  // As the fake console records it: "write " and then the "Pass: " handed in below.
  const std::string prompt = "write Pass: ";
  // A Windows console keeps keys typed before the mode changes: the prompt comes first.
  const std::vector<std::string> promptFirst = {"interactive?", prompt, "quiet", "read",
                                                "restore", "write \n"};
  // A POSIX terminal drops keys typed before echo goes off: the prompt shows only after.
  const std::vector<std::string> quietFirst = {"interactive?", "quiet", prompt, "read",
                                               "restore", "write \n"};
  const std::string refused = "The handle is invalid.";
  struct Case {
    const char* name;
    cli::PromptOrder order;
    bool interactive;
    base::Result<void> quiet;
    base::Result<base::SecretBuffer> line;
    std::string expected;
    std::vector<std::string> calls;
  };
  // An array builds its rows in place, where a vector's initializer list would have to copy them,
  // buffers included. When quiet fails there is no restore, and the closing newline appears just
  // where a prompt was already written.
  Case cases[] = {
      {"not a terminal: nothing written, nothing read", kPromptThenQuiet, false, {},
       base::SecretBuffer{}, "error: " + std::string(cli::kNotInteractiveMessage),
       {"interactive?"}},
      {"not a terminal, quiet first: nothing written, nothing read", kQuietThenPrompt, false, {},
       base::SecretBuffer{}, "error: " + std::string(cli::kNotInteractiveMessage),
       {"interactive?"}},
      {"echo cannot be switched off after the prompt", kPromptThenQuiet, true,
       base::Fail(refused), base::SecretBuffer{}, "error: " + refused,
       {"interactive?", prompt, "quiet", "write \n"}},
      {"echo cannot be switched off: no prompt shown", kQuietThenPrompt, true,
       base::Fail(refused), base::SecretBuffer{}, "error: " + refused,
       {"interactive?", "quiet"}},
      {"the read fails", kPromptThenQuiet, true, {}, base::Fail("EOF"), "error: EOF",
       promptFirst},
      {"the read fails, quiet first", kQuietThenPrompt, true, {}, base::Fail("EOF"),
       "error: EOF", quietFirst},
      {"a passphrase is read", kPromptThenQuiet, true, {},
       base::SecretBuffer(std::vector<std::uint8_t>{'a', 'c'}), "ac", promptFirst},
      {"a passphrase is read, quiet first", kQuietThenPrompt, true, {},
       base::SecretBuffer(std::vector<std::uint8_t>{'a', 'c'}), "ac", quietFirst},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    console.order = c.order;
    console.interactive = c.interactive;
    console.quiet = c.quiet;
    // Moving empties the row's line, which is why the table is not const and each row serves once.
    console.line = std::move(c.line);
    EXPECT_EQ(outcome(cli::ReadPassphraseFrom(console, "Pass: ")), c.expected);
    // Comparing whole lists catches a missing, an extra or a misplaced call alike.
    EXPECT_EQ(console.calls, c.calls);
  }
}

}  // namespace
