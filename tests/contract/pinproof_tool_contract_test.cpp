// What pinproof-tool shows the world, written out once beside the constants that hold it. The
// challenge's texts it shares with challenge-signer are in that program's table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "cmd/pinproof-tool/commands.hpp"
#include "pinproof/pinproof.hpp"

namespace {

TEST(PinproofToolContract, TextsAndLimits) {
  const struct {
    const char* name;
    std::string_view constant;
    std::string_view contract;
  } texts[] = {
      {"verified", tool::kVerifiedFor, "proof verified for "},
      {"rejected", tool::kRejected, "proof rejected: "},
      {"proof key", pinproof::kInvalidProofKey, "invalid proof: public_key is not 64 hex digits"},
      {"proof signature", pinproof::kInvalidProofSignature,
       "invalid proof: signature is not 128 hex digits"},
      {"signature fails", pinproof::kSignatureFails, "the signature does not verify"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.constant, t.contract) << t.name;

  const struct {
    const char* name;
    std::uint64_t constant;
    std::uint64_t contract;
  } limits[] = {
      {"proof file bytes", tool::kMaxProofBytes, 4096},
      {"passphrase file bytes", tool::kMaxPassphraseFileBytes, 4096},
      {"default -ttl seconds", tool::kDefaultTtlSeconds, 600},
      {"least -ttl seconds", tool::kMinTtlSeconds, 1},
      {"most -ttl seconds", tool::kMaxTtlSeconds, 315360000},
  };
  for (const auto& l : limits) EXPECT_EQ(l.constant, l.contract) << l.name;
}

}  // namespace
