// A proof as a holder hands it back: copied out of a console and saved by an editor or a
// shell, it may carry layout that is no part of the proof.
#include <cstdint>

#include "base/utf8.hpp"
#include "pinproof/pinproof.hpp"

namespace pinproof {
namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool isLayout(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-16 after its byte order mark, as the ASCII a proof is made of; anything else (an odd
// byte, a unit past ASCII) could not be part of a proof.
base::Result<std::string> asciiFromUtf16(std::string_view units, bool littleEndian) {
  if (units.size() % 2 != 0) return base::Fail(std::string(kProofUtf16NotAscii));
  std::string ascii;
  ascii.reserve(units.size() / 2);
  for (std::size_t at = 0; at < units.size(); at += 2) {
    const auto low = static_cast<std::uint8_t>(units[littleEndian ? at : at + 1]);
    const auto high = static_cast<std::uint8_t>(units[littleEndian ? at + 1 : at]);
    if (high != 0 || low >= 0x80) return base::Fail(std::string(kProofUtf16NotAscii));
    ascii.push_back(static_cast<char>(low));
  }
  return ascii;
}

}  // namespace

base::Result<Proof> DecodePastedProof(std::string_view text) {
  std::string plain;
  if (text.starts_with(kUtf16LeBom) || text.starts_with(kUtf16BeBom)) {
    auto ascii = asciiFromUtf16(text.substr(2), text.starts_with(kUtf16LeBom));
    if (!ascii) return std::unexpected(ascii.error());
    plain = std::move(*ascii);
  } else {
    plain = text.starts_with(base::kUtf8ByteOrderMark) ? text.substr(base::kUtf8ByteOrderMark.size())
                                                       : text;
  }
  // The values are hex digits and the keys have none: white space anywhere carries nothing,
  // also where a console wrapped the line inside the digits.
  std::erase_if(plain, isLayout);
  return DecodeProof(plain);
}

}  // namespace pinproof
