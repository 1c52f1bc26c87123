
/*
 * Builds the text a wallet signs and checks a received challenge by building it again. Validate
 * feeds the caller's address and the challenge's own ID and expiry through New and compares all
 * fields, so any wording change in New rejects challenges issued before it.
 */
#include "base/hex.hpp"
#include "pinproof/pinproof.hpp"

namespace pinproof {
namespace {

bool isCanonicalId(std::string_view id) {
  const auto decoded = base::DecodeHex(id);
  if (!decoded || decoded->size() != kChallengeIdBytes) return false;
  for (char c : id) {
    if (c >= 'A' && c <= 'F') return false;  // the identifier must equal its lower-case form
  }
  return true;
}

// The line of a challenge's message that names the address it is for.
constexpr std::string_view kAddressLine = "\nAddress: ";

}  // namespace

Challenge New(std::string_view address, std::string_view id, base::Instant expiry) {
  const std::string expiresAt = base::FormatUtcSeconds(expiry);
  std::string message;
  message.reserve(256);
  message.append(kOperator)
      .append(" | " OPERATOR_DOMAIN " | ")
      .append(kPool)
      .append("\nAuthorize creation of the first payout settings PIN.")
      .append(kAddressLine)
      .append(address)
      .append("\nChallenge: ")
      .append(id)
      .append("\nExpires (UTC): ")
      .append(expiresAt);
  return Challenge{std::string(id), std::move(message), expiresAt};
}

base::Result<void> Challenge::Validate(std::string_view address, base::Instant now) const {
  // New copies the ID verbatim, so the comparison below could never catch a malformed one.
  if (!isCanonicalId(ID)) return base::Fail(std::string(kInvalidChallengeId));
  const auto expiry = base::ParseRfc3339(ExpiresAt);
  // At 12:00:00 an expiry of 12:11:00 passes; 12:00:00 and 12:11:01 both fail.
  if (!expiry || !(now < *expiry) || now + kMaxLifetime < *expiry) {
    return base::Fail(std::string(kExpiredChallenge));
  }
  // Formatting the parsed expiry again also rejects an ExpiresAt that parses but is spelled
  // differently.
  if (New(address, ID, *expiry) != *this) return base::Fail(std::string(kMismatchedChallenge));
  return {};
}

std::string ChallengeAddress(const Challenge& challenge) {
  const std::string_view message = challenge.Message;
  const std::size_t at = message.find(kAddressLine);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = message.substr(at + kAddressLine.size());
  // Without a closing line feed, find returns npos and substr keeps everything left.
  return std::string(rest.substr(0, rest.find('\n')));
}

}  // namespace pinproof
