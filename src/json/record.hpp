// A strict JSON reader that fills plain records. The record describes itself as a list of
// fields; the reader matches keys to them (exact name first, then under Unicode simple case
// folding), applies repeated keys in turn, and treats null, strings and integers the way
// the wallet and challenge formats require.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace json {

struct Field;
using Fields = std::vector<Field>;

// A nested object held inside its record. null leaves it unchanged.
struct Section {
  std::function<Fields()> fields;
};

// A nested object that may be absent. An object makes it present (open() creates it when it
// is absent and returns its fields, so a repeated key merges into it); null makes it absent.
struct OptionalSection {
  std::function<Fields()> open;
  std::function<void()> reset;
};

// A text field takes a string (escapes decoded, each byte of invalid UTF-8 and each unpaired
// surrogate escape replaced by U+FFFD); an integer field takes a number with no fraction or
// exponent that fits its type; null leaves either unchanged.
struct Field {
  std::string_view key;  // the JSON key name, ASCII
  std::variant<std::string*, std::int64_t*, std::uint32_t*, std::uint8_t*, Section, OptionalSection>
      target;
};

enum class UnknownKeys { Refuse, Ignore };

// Reads one JSON value from the start of `text` (leading whitespace allowed) into the
// record. On success returns the number of bytes consumed; the caller decides what may
// follow. A top-level null leaves the record untouched.
base::Result<std::size_t> DecodeValue(std::string_view text, const Fields& record,
                                      UnknownKeys unknown);

// The whole text must be one value with only whitespace around it.
base::Result<void> DecodeDocument(std::string_view text, const Fields& record, UnknownKeys unknown);

// True when `text` holds only JSON whitespace (space, tab, CR, LF), or nothing.
bool OnlyWhitespace(std::string_view text);

}  // namespace json
