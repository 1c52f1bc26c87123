// Writing records through their field lists, in the compact or the indented layout.
#include <string>
#include <type_traits>

#include "base/ascii.hpp"
#include "json/record.hpp"

namespace json {
namespace {

// This overload pair lets the writer treat plain and secret text alike. The returned view borrows
// the field's bytes, so the field must stay alive and unchanged while it is appended.
std::string_view textOf(const std::string& text) { return text; }
std::string_view textOf(const base::SecretBuffer& text) { return text.view(); }

// A JSON string; bytes from 0x80 up pass through unchanged.
template <class Out>
void appendString(Out& out, std::string_view text) {
  out.push_back('"');
  std::size_t plain = 0;  // start of the run of bytes that need no escape
  // Copies the pending run [plain, end) in one append instead of byte by byte. Two escapes in a
  // row give an empty run, which adds nothing.
  const auto flush = [&](std::size_t end) { out.append(text.substr(plain, end - plain)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    flush(i);
    // The next run starts after the escaped byte. For the text a"b, the quote at i = 1 flushes a,
    // plain becomes 2, and the flush after the loop adds b.
    plain = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', base::kLowerHexDigits[c >> 4],
                                base::kLowerHexDigits[c & 0xf]};
        out.append(std::string_view(escape, sizeof escape));
      }
    }
  }
  flush(text.size());
  out.push_back('"');
}

// Templated on the output so that a record with secret text is built straight in a buffer of the
// caller's choice, with no std::string holding the whole text on the way.
template <class Out>
class Writer {
 public:
  Writer(Out& out, Layout layout) : out_(out), layout_(layout) {}

  void object(const Fields& fields, int depth) {
    out_.push_back('{');
    bool first = true;
    for (const Field& field : fields) {
      // Skipping happens before first is cleared, so an omitted leading field leaves no stray
      // comma behind.
      if (field.presence == Presence::OmitWhenEmpty && isEmpty(field)) continue;
      if (!first) out_.push_back(',');
      first = false;
      newline(depth + 1);
      appendString(out_, field.key);
      out_.append(layout_ == Layout::Indented ? ": " : ":");
      std::visit([&](const auto& target) { value(target, depth + 1); }, field.target);
    }
    // A record whose fields were all omitted stays {} on one line, even when indented.
    if (!first) newline(depth);
    out_.push_back('}');
  }

 private:
  static bool isEmpty(const Field& field) {
    if (const auto* text = std::get_if<std::string*>(&field.target)) return (*text)->empty();
    if (const auto* text = std::get_if<base::SecretBuffer*>(&field.target)) return (*text)->empty();
    if (const auto* section = std::get_if<OptionalSection>(&field.target)) return !section->present();
    // Numbers and plain nested sections never count as empty, so they are written even when marked
    // OmitWhenEmpty; a number 0 comes out as 0.
    return false;
  }

  void newline(int depth) {
    if (layout_ != Layout::Indented) return;
    out_.push_back('\n');
    for (int i = 0; i < depth; ++i) out_.append("  ");
  }

  template <class Text>
    requires std::is_same_v<Text, std::string> || std::is_same_v<Text, base::SecretBuffer>
  void value(Text* text, int) {
    appendString(out_, textOf(*text));
  }
  template <class T>
    requires std::is_integral_v<T>
  void value(T* number, int) {
    // A std::uint8_t is promoted to an integer here, so a thread count of 4 is written as the
    // digit 4, not as the character with code 4.
    out_.append(std::to_string(*number));
  }
  void value(const Section& section, int depth) { object(section.fields(), depth); }
  void value(const OptionalSection& section, int depth) {
    if (section.present()) {
      object(section.open(), depth);
    } else {
      // Reached only for an absent section whose field is not marked OmitWhenEmpty, since object()
      // has already skipped the others.
      out_.append("null");
    }
  }

  Out& out_;
  Layout layout_;
};

template <class Out>
Out encode(const Fields& record, Layout layout) {
  Out out;
  Writer<Out>(out, layout).object(record, 0);
  out.push_back('\n');
  return out;
}

}  // namespace

std::string Encode(const Fields& record, Layout layout) { return encode<std::string>(record, layout); }

base::SecretBuffer EncodeSecret(const Fields& record, Layout layout) {
  return encode<base::SecretBuffer>(record, layout);
}

}  // namespace json
