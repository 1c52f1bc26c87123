// Feeds arbitrary bytes to the record reader, in both unknown-key modes, as a whole document
// and as a leading value, into the reader's own test record; checks that the key scan names
// every text in which the reader met a key. Any crash, sanitizer report or broken invariant
// below is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "json/internal.hpp"
#include "json/record.hpp"
#include "json_sample.hpp"

namespace {

using fuzz::Check;

// Every decoded text is well-formed UTF-8, since invalid bytes were replaced: each sequence is
// the shortest form of a scalar value no greater than U+10FFFF.
bool wellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0, minimum = 0;
    if (lead < 0x80) {
      length = 1, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Walks the record through its schema, so a new text field is checked without a line here.
void checkTexts(const json::Fields& fields) {
  for (const json::Field& field : fields) {
    if (const auto* text = std::get_if<std::string*>(&field.target)) {
      Check(wellFormed(**text), "decoded text is well-formed UTF-8");
    } else if (const auto* secret = std::get_if<base::SecretBuffer*>(&field.target)) {
      Check(wellFormed((*secret)->view()), "decoded text is well-formed UTF-8");
    } else if (const auto* section = std::get_if<json::Section>(&field.target)) {
      checkTexts(section->fields());
    } else if (const auto* optional = std::get_if<json::OptionalSection>(&field.target)) {
      if (optional->present()) checkTexts(optional->open());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto unknown : {json::UnknownKeys::Refuse, json::UnknownKeys::Ignore}) {
    test_support::Sample whole;
    const json::Fields wholeFields = test_support::sampleFields(whole);
    const bool documentRead = json::DecodeDocument(text, wholeFields, unknown).has_value();
    if (documentRead) checkTexts(wholeFields);
    // A filled field is a key the reader met; "kind" has a letter that folds from outside
    // ASCII, "part" none.
    Check(whole.Kind == 0 || json::MayHoldKey(text, "kind"),
          "a text whose \"kind\" was read may hold that key");
    Check(!whole.Part || json::MayHoldKey(text, "part"),
          "a text whose \"part\" was read may hold that key");

    test_support::Sample leading;
    const json::Fields leadingFields = test_support::sampleFields(leading);
    const auto consumed = json::DecodeValue(text, leadingFields, unknown);
    if (consumed) {
      Check(*consumed <= size, "a leading value ends inside the text");
      checkTexts(leadingFields);
    }
    Check(documentRead == (consumed && json::OnlyWhitespace(text.substr(*consumed))),
          "a document reads exactly when its leading value does and only whitespace follows");
  }
  return 0;
}
