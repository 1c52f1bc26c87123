// Hex text. Bytes survive encoding and decoding; text decodes exactly when it is an even
// number of hex digits, re-encodes as its lower-case form, and both decoders agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/hex.hpp"
#include "check.hpp"

namespace {

using fuzz::Check;

bool hexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void checkBytes(std::span<const std::uint8_t> bytes) {
  const std::string text = base::EncodeHex(bytes);
  Check(text.size() == 2 * bytes.size(), "two digits per byte");
  for (const char c : text)
    Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "lower-case digits only");
  const auto decoded = base::DecodeHex(text);
  // The size test comes before std::equal, which takes its length from `bytes` alone and would
  // read past the end of a shorter decoded result.
  Check(decoded && decoded->size() == bytes.size() &&
            std::equal(bytes.begin(), bytes.end(), decoded->begin()),
        "encoded bytes decode to themselves");
}

void checkText(std::string_view text) {
  const auto decoded = base::DecodeHex(text);
  const auto secret = base::DecodeHexSecret(text);
  // Empty text counts as well formed: its length is even and the loop finds no character to
  // reject, so both decoders must accept it.
  bool wellFormed = text.size() % 2 == 0;
  for (const char c : text) wellFormed = wellFormed && hexDigit(c);
  Check(decoded.has_value() == wellFormed, "exactly an even number of hex digits decodes");
  Check(secret.has_value() == wellFormed, "the secret decoder accepts the same texts");
  // Once the two checks above hold, both results carry a value or both carry an error, so reading
  // secret.error() here and secret->view() below matches its state.
  if (!decoded) {
    Check(decoded.error().message == secret.error().message, "both decoders give the same message");
    return;
  }
  Check(secret->view() ==
            std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()),
        "both decoders give the same bytes");
  // Only A to F can change here, as the text is known to be hex digits: "4A6f" must come back as
  // "4a6f".
  std::string lowered(text);
  for (char& c : lowered) c = lower(c);
  Check(base::EncodeHex(*decoded) == lowered, "decoded text re-encodes as its lower-case form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each input serves twice. The two characters "4A" are encoded as bytes to "3441", then decoded
  // as text to the single byte 0x4A.
  checkBytes({data, size});
  checkText({reinterpret_cast<const char*>(data), size});
  return 0;
}
