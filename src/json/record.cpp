// Filling records: keys are matched to fields, values are checked against each field's kind,
// repeated keys are applied in turn, and unknown keys are refused or skipped.
#include "json/record.hpp"

#include <limits>
#include <type_traits>

#include "base/ascii.hpp"
#include "json/internal.hpp"

namespace json {
namespace {

// Records nest three levels deep; the bound only stops a record that contains itself.
constexpr std::size_t kMaxSectionDepth = 16;
// Keys and numbers quoted in messages are cut to this many bytes.
constexpr std::size_t kMaxQuotedBytes = 64;

// Unicode simple case folding maps these two onto ASCII letters; nothing else outside ASCII
// folds onto one.
constexpr std::string_view kLongS = "\xC5\xBF";       // U+017F, folds to 's'
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";  // U+212A, folds to 'k'

// How many bytes at the start of `text` equal the ASCII `name` under simple case folding;
// npos when they do not.
std::size_t foldedPrefix(std::string_view text, std::string_view name) {
  std::size_t i = 0;
  for (const char wanted : name) {
    const char folded = base::ToLowerAscii(wanted);
    if (i >= text.size()) return std::string_view::npos;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      if (base::ToLowerAscii(text[i]) != folded) return std::string_view::npos;
      ++i;
    } else if (text.substr(i, kLongS.size()) == kLongS && folded == 's') {
      i += kLongS.size();
    } else if (text.substr(i, kKelvinSign.size()) == kKelvinSign && folded == 'k') {
      i += kKelvinSign.size();
    } else {
      return std::string_view::npos;
    }
  }
  return i;
}

// Whether `key` equals the ASCII `name` under simple case folding.
bool foldEquals(std::string_view key, std::string_view name) {
  return foldedPrefix(key, name) == key.size();
}

const Field* findField(const Fields& fields, std::string_view key) {
  for (const Field& field : fields) {
    if (field.key == key) return &field;
  }
  for (const Field& field : fields) {
    if (foldEquals(key, field.key)) return &field;
  }
  return nullptr;
}

std::string quoted(std::string_view text) {
  if (text.size() <= kMaxQuotedBytes) return std::string(text);
  std::size_t cut = kMaxQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
    case Kind::String: return "a string";
    case Kind::Number: return "a number";
    case Kind::Boolean: return "a boolean";
    case Kind::Null: return "null";
  }
  return "a value";
}

template <class T>
std::string integerName() {
  return std::string(std::is_signed_v<T> ? "signed " : "unsigned ") +
         std::to_string(std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0)) + "-bit";
}

class RecordReader {
 public:
  RecordReader(std::string_view text, UnknownKeys unknown) : scan_(text), unknown_(unknown) {}

  base::Result<std::size_t> readTopLevel(const Fields& record) {
    scan_.skipWhitespace();
    auto kind = scan_.peekKind();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::Null) {
      if (auto literal = scan_.readLiteral("null"); !literal) return std::unexpected(literal.error());
    } else if (*kind == Kind::Object) {
      if (auto object = readObject(record); !object) return std::unexpected(object.error());
    } else {
      return std::unexpected(mismatch(*kind, "a record"));
    }
    return scan_.offset();
  }

 private:
  // The cursor is on '{'.
  base::Result<void> readObject(const Fields& fields) {
    if (path_.size() >= kMaxSectionDepth) return base::Fail("records nested too deeply");
    scan_.consume('{');
    scan_.skipWhitespace();
    if (scan_.consume('}')) return {};
    for (;;) {
      key_.clear();
      if (auto key = scan_.readObjectKey(&key_); !key) return key;
      scan_.skipWhitespace();
      if (const Field* field = findField(fields, key_)) {
        if (auto value = readField(*field); !value) return value;
      } else if (unknown_ == UnknownKeys::Refuse) {
        return base::Fail("unknown field \"" + fieldPath(quoted(key_)) + "\"");
      } else if (auto skipped = scan_.skipValue(); !skipped) {
        return skipped;
      }
      scan_.skipWhitespace();
      if (scan_.consume('}')) return {};
      if (!scan_.consume(',')) return std::unexpected(scan_.unexpected("after object key:value pair"));
    }
  }

  base::Result<void> readField(const Field& field) {
    auto kind = scan_.peekKind();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::Null) {
      if (auto literal = scan_.readLiteral("null"); !literal) return literal;
      // null leaves every field as it was, except that it makes an optional section absent.
      if (const auto* optional = std::get_if<OptionalSection>(&field.target)) optional->reset();
      return {};
    }
    return std::visit([&](const auto& target) { return apply(*kind, target, field.key); },
                      field.target);
  }

  // Text is decoded into a fresh value, so a failure leaves the earlier one in place; secret
  // text never passes through ordinary storage, and the earlier secret wipes itself.
  template <class Text>
    requires std::is_same_v<Text, std::string> || std::is_same_v<Text, base::SecretBuffer>
  base::Result<void> apply(Kind kind, Text* target, std::string_view key) {
    if (kind != Kind::String) return std::unexpected(mismatch(kind, "text field", key));
    Text value;
    if (auto text = scan_.readString(&value); !text) return text;
    *target = std::move(value);
    return {};
  }

  template <class T>
    requires std::is_integral_v<T>
  base::Result<void> apply(Kind kind, T* target, std::string_view key) {
    if (kind != Kind::Number) return std::unexpected(mismatch(kind, "integer field", key));
    auto number = scan_.readNumber();
    if (!number) return std::unexpected(number.error());
    if (!number->integral) {
      return base::Fail("number " + quoted(number->text) + " is not an integer, for field \"" +
                        fieldPath(key) + "\"");
    }
    const auto outOfRange = [&] {
      return base::Fail("number " + quoted(number->text) + " is out of range for " +
                        integerName<T>() + " field \"" + fieldPath(key) + "\"");
    };
    // Unsigned fields refuse any sign, even on zero.
    if (std::is_unsigned_v<T> && number->negative) return outOfRange();
    using Bits = std::make_unsigned_t<T>;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) +
                                (number->negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const char digit : number->digits) {
      const auto d = static_cast<std::uint64_t>(digit - '0');
      if (magnitude > (limit - d) / 10) return outOfRange();
      magnitude = magnitude * 10 + d;
    }
    // Two's complement negation in the unsigned type; the conversion back is modular.
    const auto bits = static_cast<Bits>(number->negative ? 0 - magnitude : magnitude);
    *target = static_cast<T>(bits);
    return {};
  }

  base::Result<void> apply(Kind kind, const Section& section, std::string_view key) {
    if (kind != Kind::Object) return std::unexpected(mismatch(kind, "section", key));
    return readSection(section.fields(), key);
  }

  base::Result<void> apply(Kind kind, const OptionalSection& section, std::string_view key) {
    if (kind != Kind::Object) return std::unexpected(mismatch(kind, "section", key));
    return readSection(section.open(), key);
  }

  base::Result<void> readSection(const Fields& fields, std::string_view key) {
    path_.push_back(key);
    auto result = readObject(fields);
    path_.pop_back();
    return result;
  }

  // A value of the wrong kind: report a syntax error inside it first, if there is one.
  base::Error mismatch(Kind kind, std::string_view into, std::string_view key = {}) {
    if (auto skipped = scan_.skipValue(); !skipped) return skipped.error();
    std::string message = "cannot read " + std::string(kindName(kind)) + " into " + std::string(into);
    if (!key.empty()) message += " \"" + fieldPath(key) + "\"";
    return base::Error{std::move(message)};
  }

  // The dotted path of a field of the object being read, e.g. "crypto.kdf_params.salt".
  std::string fieldPath(std::string_view key) const {
    std::string path;
    for (const std::string_view section : path_) {
      path += section;
      path += '.';
    }
    path += key;
    return path;
  }

  Scanner scan_;
  UnknownKeys unknown_;
  std::vector<std::string_view> path_;
  std::string key_;
};

}  // namespace

base::Result<std::size_t> DecodeValue(std::string_view text, const Fields& record,
                                      UnknownKeys unknown) {
  return RecordReader(text, unknown).readTopLevel(record);
}

base::Result<void> DecodeDocument(std::string_view text, const Fields& record, UnknownKeys unknown) {
  auto consumed = DecodeValue(text, record, unknown);
  if (!consumed) return std::unexpected(consumed.error());
  if (!OnlyWhitespace(text.substr(*consumed))) {
    Scanner rest(text.substr(*consumed));
    rest.skipWhitespace();
    return std::unexpected(rest.unexpected("after top-level value"));
  }
  return {};
}

bool OnlyWhitespace(std::string_view text) {
  for (const char c : text) {
    if (!IsWhitespace(c)) return false;
  }
  return true;
}

// A key is matched once its escapes are decoded and its letters folded. In a text without a
// backslash, a key that matches is `name` spelt as the fold allows, somewhere in the bytes.
bool MayHoldKey(std::string_view text, std::string_view name) {
  if (text.find('\\') != std::string_view::npos) return true;
  for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
    if (foldedPrefix(text.substr(at), name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace json
