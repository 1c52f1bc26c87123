// Plain records described by one list of fields, which drives both reading and writing.
// The strict reader matches keys to fields (exact name first, then under Unicode simple case
// folding), applies repeated keys in turn, and treats null, strings and integers the way the
// wallet and challenge formats require. The writer emits the fields in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"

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
  std::function<bool()> present;
  std::function<Fields()> open;
  std::function<void()> reset;
};

template <class Record>
Section Nested(Record& record, Fields (*fields)(Record&)) {
  return {[&record, fields] { return fields(record); }};
}

template <class Record>
OptionalSection Optional(std::optional<Record>& slot, Fields (*fields)(Record&)) {
  return {[&slot] { return slot.has_value(); },
          [&slot, fields] {
            if (!slot) slot.emplace();
            return fields(*slot);
          },
          [&slot] { slot.reset(); }};
}

// Whether a writer leaves the key out when the value is empty (an empty text, an absent
// optional section).
enum class Presence { Always, OmitWhenEmpty };

// A text field takes a string (escapes decoded, each byte of invalid UTF-8 and each unpaired
// surrogate escape replaced by U+FFFD); a secret text field does the same straight into
// storage that wipes itself; an integer field takes a number with no fraction or exponent
// that fits its type; null leaves any of them unchanged.
struct Field {
  std::string_view key;  // the JSON key name, ASCII
  std::variant<std::string*, base::SecretBuffer*, std::int64_t*, std::uint32_t*, std::uint8_t*,
               Section, OptionalSection>
      target;
  Presence presence = Presence::Always;
};

// ---- Reading -----------------------------------------------------------------------------

enum class UnknownKeys { Refuse, Ignore };

// Reads the whole text as one JSON value, with only whitespace around it, into the record.
// A top-level null leaves the record untouched.
base::Result<void> DecodeDocument(std::string_view text, const Fields& record, UnknownKeys unknown);

// Whether `text` may hold an object key that the reader matches to the ASCII `name`, judged
// from its bytes without decoding them, so that it can be asked before the decoder runs: true
// for every text in which the decoder meets such a key, and for some others.
bool MayHoldKey(std::string_view text, std::string_view name);

// ---- Writing -----------------------------------------------------------------------------

enum class Layout {
  Compact,   // {"a":"b","c":1}
  Indented,  // one member a line, two spaces a level, a space after each colon
};

// The record as one JSON object followed by a line feed. Writing only reads through the
// list. Records with secret text fields are written with EncodeSecret.
std::string Encode(const Fields& record, Layout layout);
base::SecretBuffer EncodeSecret(const Fields& record, Layout layout);

// Builds a record's list from a record that is only read: the writers read through the list
// and never store through it, so the record is never changed.
template <class Record>
Fields Describe(const Record& record, Fields (*fields)(Record&)) {
  return fields(const_cast<Record&>(record));
}

}  // namespace json
