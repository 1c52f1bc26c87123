// JSON tokens per RFC 8259. Text is decoded as it is read: each byte that is not part of
// well-formed UTF-8, and each unpaired surrogate escape, becomes U+FFFD.
#include "json/internal.hpp"

#include <array>
#include <cstdio>

#include "base/ascii.hpp"
#include "base/hex.hpp"
#include "base/utf8.hpp"
#include "base/secret_memory.hpp"

namespace json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::size_t kUnicodeEscapeBytes = 6;  // \uXXXX

// Decoded text goes to a string, to secret storage, or nowhere (when only checked).
void append(std::string* out, std::string_view bytes) {
  if (out != nullptr) out->append(bytes);
}

void append(base::SecretBuffer* out, std::string_view bytes) {
  if (out != nullptr) out->append(bytes);
}

template <class Text>
void appendCodePoint(Text* out, char32_t cp) {
  std::array<std::uint8_t, 4> bytes;
  const std::size_t size = base::EncodeUtf8(cp, bytes);
  append(out, {reinterpret_cast<const char*>(bytes.data()), size});
  base::Wipe(bytes.data(), bytes.size());
}

unsigned char byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Length of the well-formed UTF-8 sequence starting `rest` (whose first byte is >= 0x80),
// or 0 when that first byte does not begin one. The ranges of the second byte exclude
// overlong forms, surrogates and code points above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view rest) {
  const unsigned char lead = byteAt(rest, 0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (rest.size() < length) return 0;
  if (byteAt(rest, 1) < low || byteAt(rest, 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byteAt(rest, i) < 0x80 || byteAt(rest, i) > 0xBF) return 0;
  }
  return length;
}

// The code unit of a complete, well-formed \uXXXX at `at`, or -1.
long unicodeEscapeAt(std::string_view text, std::size_t at) {
  if (text.size() - at < kUnicodeEscapeBytes || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + kUnicodeEscapeBytes; ++i) {
    const int digit = base::HexDigitValue(text[i]);
    if (digit < 0) return -1;
    unit = unit << 4 | digit;
  }
  return unit;
}

// Bytes that stand for themselves inside a string.
bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

}  // namespace

void Scanner::skipWhitespace() {
  while (pos_ < text_.size() && IsWhitespace(text_[pos_])) ++pos_;
}

bool Scanner::consume(char c) {
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

base::Error Scanner::unexpected(std::string_view context) const {
  if (pos_ >= text_.size()) return base::Error{"unexpected end of input"};
  const unsigned char c = byteAt(text_, pos_);
  char shown[16];
  if (c == '\'' || c == '\\') {
    std::snprintf(shown, sizeof shown, "'\\%c'", c);
  } else if (c >= 0x20 && c < 0x7F) {
    std::snprintf(shown, sizeof shown, "'%c'", c);
  } else {
    std::snprintf(shown, sizeof shown, "0x%02X", c);
  }
  std::string message = "invalid character ";
  message += shown;
  message += ' ';
  message += context;
  return base::Error{std::move(message)};
}

base::Result<Kind> Scanner::peekKind() {
  if (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '{') return Kind::Object;
    if (c == '[') return Kind::Array;
    if (c == '"') return Kind::String;
    if (c == '-' || base::IsDigit(c)) return Kind::Number;
    if (c == 't' || c == 'f') return Kind::Boolean;
    if (c == 'n') return Kind::Null;
  }
  return std::unexpected(unexpected("looking for beginning of value"));
}

template <class Text>
base::Result<void> Scanner::readString(Text* out) {
  ++pos_;  // the opening quote
  for (;;) {
    std::size_t run = pos_;
    while (run < text_.size() && isPlain(byteAt(text_, run))) ++run;
    append(out, text_.substr(pos_, run - pos_));
    pos_ = run;
    if (pos_ >= text_.size()) return std::unexpected(unexpected("in string literal"));
    const unsigned char c = byteAt(text_, pos_);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c == '\\') {
      if (auto escaped = readEscape(out); !escaped) return escaped;
      continue;
    }
    if (c < 0x20) return std::unexpected(unexpected("in string literal"));
    const std::size_t length = utf8SequenceLength(text_.substr(pos_));
    if (length == 0) {
      append(out, kReplacement);
      ++pos_;
    } else {
      append(out, text_.substr(pos_, length));
      pos_ += length;
    }
  }
}

template <class Text>
base::Result<void> Scanner::readEscape(Text* out) {
  ++pos_;  // the backslash
  if (pos_ >= text_.size()) return std::unexpected(unexpected("in string escape code"));
  const char code = text_[pos_];
  char simple = 0;
  switch (code) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default: return std::unexpected(unexpected("in string escape code"));
  }
  if (simple != 0) {
    append(out, std::string_view(&simple, 1));
    ++pos_;
    return {};
  }
  --pos_;  // back on the backslash, where unicodeEscapeAt starts
  const long unit = unicodeEscapeAt(text_, pos_);
  if (unit < 0) {
    // Name the first byte that is not a hex digit.
    pos_ += 2;
    while (pos_ < text_.size() && base::HexDigitValue(text_[pos_]) >= 0) ++pos_;
    return std::unexpected(unexpected("in \\u hexadecimal character escape"));
  }
  pos_ += kUnicodeEscapeBytes;
  char32_t cp = static_cast<char32_t>(unit);
  if (base::IsHighSurrogate(cp)) {
    // Only a low surrogate escape right after completes the pair; anything else is read
    // on its own.
    const long low = unicodeEscapeAt(text_, pos_);
    if (low >= 0 && base::IsLowSurrogate(static_cast<char32_t>(low))) {
      cp = base::CombineSurrogates(cp, static_cast<char32_t>(low));
      pos_ += kUnicodeEscapeBytes;
    } else {
      cp = base::kReplacementCharacter;
    }
  } else if (base::IsLowSurrogate(cp)) {
    cp = base::kReplacementCharacter;
  }
  appendCodePoint(out, cp);
  return {};
}

base::Result<Number> Scanner::readNumber() {
  Number number;
  const std::size_t start = pos_;
  number.negative = consume('-');
  const std::size_t digitsStart = pos_;
  if (consume('0')) {
    // A leading zero stands alone; what follows must not be another digit.
  } else if (pos_ < text_.size() && base::IsDigit(text_[pos_])) {
    while (pos_ < text_.size() && base::IsDigit(text_[pos_])) ++pos_;
  } else {
    return std::unexpected(unexpected("in numeric literal"));
  }
  number.digits = text_.substr(digitsStart, pos_ - digitsStart);
  number.integral = true;
  if (consume('.')) {
    number.integral = false;
    if (pos_ >= text_.size() || !base::IsDigit(text_[pos_])) {
      return std::unexpected(unexpected("after decimal point in numeric literal"));
    }
    while (pos_ < text_.size() && base::IsDigit(text_[pos_])) ++pos_;
  }
  if (consume('e') || consume('E')) {
    number.integral = false;
    if (!consume('+')) consume('-');
    if (pos_ >= text_.size() || !base::IsDigit(text_[pos_])) {
      return std::unexpected(unexpected("in exponent of numeric literal"));
    }
    while (pos_ < text_.size() && base::IsDigit(text_[pos_])) ++pos_;
  }
  number.text = text_.substr(start, pos_ - start);
  return number;
}

base::Result<void> Scanner::readLiteral(std::string_view word) {
  for (const char expected : word) {
    if (pos_ >= text_.size() || text_[pos_] != expected) {
      return std::unexpected(unexpected("in literal " + std::string(word)));
    }
    ++pos_;
  }
  return {};
}

base::Result<void> Scanner::readObjectKey(std::string* key) {
  skipWhitespace();
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    return std::unexpected(unexpected("looking for beginning of object key string"));
  }
  if (auto read = readString(key); !read) return read;
  skipWhitespace();
  if (!consume(':')) return std::unexpected(unexpected("after object key"));
  return {};
}

// One loop with an explicit stack of open containers ('{' or '['), so the nesting depth
// of skipped input costs heap, not call stack.
base::Result<void> Scanner::skipValue() {
  std::string open;
  for (;;) {
    // A value is expected here.
    skipWhitespace();
    auto kind = peekKind();
    if (!kind) return std::unexpected(kind.error());
    bool opened = false;
    switch (*kind) {
      case Kind::Object:
        ++pos_;
        skipWhitespace();
        if (consume('}')) break;
        if (auto key = readObjectKey(nullptr); !key) return key;
        open.push_back('{');
        opened = true;
        break;
      case Kind::Array:
        ++pos_;
        skipWhitespace();
        if (consume(']')) break;
        open.push_back('[');
        opened = true;
        break;
      case Kind::String:
        if (auto text = readString(static_cast<std::string*>(nullptr)); !text) return text;
        break;
      case Kind::Number:
        if (auto number = readNumber(); !number) return std::unexpected(number.error());
        break;
      case Kind::Boolean:
        if (auto literal = readLiteral(text_[pos_] == 't' ? "true" : "false"); !literal) return literal;
        break;
      case Kind::Null:
        if (auto literal = readLiteral("null"); !literal) return literal;
        break;
    }
    if (opened) continue;
    // A value has ended: close containers until one continues with another member.
    for (;;) {
      if (open.empty()) return {};
      skipWhitespace();
      if (open.back() == '{') {
        if (consume('}')) {
          open.pop_back();
          continue;
        }
        if (!consume(',')) return std::unexpected(unexpected("after object key:value pair"));
        if (auto key = readObjectKey(nullptr); !key) return key;
      } else {
        if (consume(']')) {
          open.pop_back();
          continue;
        }
        if (!consume(',')) return std::unexpected(unexpected("after array element"));
      }
      break;
    }
  }
}

template base::Result<void> Scanner::readString(std::string* out);
template base::Result<void> Scanner::readString(base::SecretBuffer* out);

}  // namespace json
