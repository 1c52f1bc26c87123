// The record reader's lexical half, internal to the json module: whitespace, strings (escapes
// decoded, bad UTF-8 replaced), numbers, literals, and skipping whole values without recursion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"
#include "json/record.hpp"

namespace json {

enum class Kind { Object, Array, String, Number, Boolean, Null };

// A number token as written, already checked against the JSON grammar.
struct Number {
  std::string_view text;    // the whole token, sign included
  std::string_view digits;  // the integer part without its sign
  bool negative = false;
  bool integral = false;  // no fraction and no exponent
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t offset() const { return pos_; }
  void skipWhitespace();
  // Advances past `c` when it is the next byte.
  bool consume(char c);

  // The kind of value that starts at the cursor, without moving it.
  base::Result<Kind> peekKind();

  // The cursor is on the opening quote. Appends the decoded text to `out` (a std::string,
  // or a base::SecretBuffer for secret text), or only checks it when `out` is null.
  template <class Text>
  base::Result<void> readString(Text* out);
  base::Result<Number> readNumber();
  base::Result<void> readLiteral(std::string_view word);
  // From before an object key to past its colon; the key goes to `key` (null: checked only).
  base::Result<void> readObjectKey(std::string* key);
  // Checks and passes over any one value, however deeply nested.
  base::Result<void> skipValue();

  // "invalid character 'x' <context>", or "unexpected end of input" at the end.
  base::Error unexpected(std::string_view context) const;

 private:
  template <class Text>
  base::Result<void> readEscape(Text* out);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads one JSON value from the start of `text` (leading whitespace allowed) into the
// record. On success returns the number of bytes consumed; DecodeDocument then allows only
// whitespace to follow.
base::Result<std::size_t> DecodeValue(std::string_view text, const Fields& record,
                                      UnknownKeys unknown);

// True when `text` holds only JSON whitespace (space, tab, CR, LF), or nothing.
bool OnlyWhitespace(std::string_view text);

// JSON whitespace is exactly space, tab, CR and LF.
inline bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace json
