/*
 * Turns challenges and proofs into JSON and back through one field list per record, which the
 * strict decoders fill a new record with and the writers emit as compact JSON.
 */
#include "pinproof/pinproof.hpp"

namespace pinproof {

json::Fields ChallengeFields(Challenge& c) {
  return {{"challenge_id", &c.ID}, {"message", &c.Message}, {"expires_at", &c.ExpiresAt}};
}

json::Fields ProofFields(Proof& p) {
  return {{"public_key", &p.PublicKey}, {"signature", &p.Signature}};
}

namespace {

// One JSON object with only the record's keys, then nothing but whitespace.
template <class Record>
base::Result<Record> decodeStrict(std::string_view text, json::Fields (*fields)(Record&)) {
  // The field list points into this record, so the record must stay alive while decoding runs. It
  // is returned only on success, so a half-filled one never reaches the caller.
  Record record;
  auto decoded = json::DecodeDocument(text, fields(record), json::UnknownKeys::Refuse);
  if (!decoded) return std::unexpected(decoded.error());
  return record;
}

}  // namespace

base::Result<Challenge> DecodeChallenge(std::string_view text) {
  return decodeStrict<Challenge>(text, ChallengeFields);
}

base::Result<Proof> DecodeProof(std::string_view text) {
  return decodeStrict<Proof>(text, ProofFields);
}

std::string ChallengeJson(const Challenge& challenge) {
  return json::Encode(json::Describe(challenge, ChallengeFields), json::Layout::Compact);
}

std::string ProofLine(const Proof& proof) {
  return json::Encode(json::Describe(proof, ProofFields), json::Layout::Compact);
}

}  // namespace pinproof
