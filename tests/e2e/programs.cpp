/*
 * Runs the signer and judges the captured result; both checks compare standard error whole, so one
 * stray line there fails.
 */
#include "programs.hpp"

#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "pinproof/pinproof.hpp"
#include "../support/signing_run.hpp"

namespace e2e {

// The header calls these, so its includers need no path macros.
const char* BuiltSigner() { return CHALLENGE_SIGNER_PATH; }
const char* BuiltTool() { return PINPROOF_TOOL_PATH; }

RunResult Sign(const std::string& wallet, const std::string& challenge,
               const RunOptions& options) {
  return Run({kSigner, "-wallet", wallet, "-challenge", challenge}, options);
}

void ExpectFailure(const RunResult& r, const std::string& err, int exitCode) {
  EXPECT_EQ(r.exitCode, exitCode) << r.command;
  EXPECT_EQ(r.out, "") << r.command;
  EXPECT_EQ(r.err, err) << r.command;
}

void ExpectProof(const RunResult& r, const std::string& challengeText,
                 const std::string& publicKeyHex) {
  EXPECT_EQ(r.exitCode, 0) << r.command << "\n" << r.err;
  const auto publicKey = base::DecodeHex(publicKeyHex);
  // Bad hex stops here, before the dereference below; only this function returns, and the calling
  // test goes on.
  ASSERT_TRUE(publicKey) << publicKeyHex;
  EXPECT_EQ(r.err, pinproof::Notice(pinproof::Address(*publicKey)));
  // An empty string means no problem was found.
  EXPECT_EQ(test_support::proofProblem(r.out, challengeText, publicKeyHex), "") << r.out;
}

}  // namespace e2e
