// The programs the end-to-end tests drive, the texts every run is checked against, and the
// checks that command_test and hostile_input_test share. CHALLENGE_SIGNER and PINPROOF_TOOL
// name another build of the programs to drive instead of this one's.
#pragma once

#include <string>
#include <string_view>

#include "cli/prompt.hpp"
#include "run_process.hpp"

namespace e2e {

// This build's programs.
const char* BuiltSigner();
const char* BuiltTool();

inline const std::string kSigner = FromEnv("CHALLENGE_SIGNER", BuiltSigner());
inline const std::string kTool = FromEnv("PINPROOF_TOOL", BuiltTool());
inline const std::string kPrompt(cli::kPassphrasePrompt);

// A fixed text as the one line a program writes: the text and a line feed.
inline std::string Line(std::string_view text) { return std::string(text) + "\n"; }

// challenge-signer with the two files.
RunResult Sign(const std::string& wallet, const std::string& challenge,
               const RunOptions& options = {});

// A run that failed: `exitCode`, nothing on standard output, exactly `err` on standard error.
void ExpectFailure(const RunResult& r, const std::string& err, int exitCode = 1);

// A run that signed: the notice for the key, then exactly one proof line that verifies for
// `challengeText` under it.
void ExpectProof(const RunResult& r, const std::string& challengeText,
                 const std::string& publicKeyHex);

}  // namespace e2e
