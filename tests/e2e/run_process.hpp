// Runs a program to completion with its standard streams redirected, for end-to-end tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
  int exitCode = -1;      // the exit status, or -1 when a signal ended the process
  bool timedOut = false;  // the run outlived RunOptions::timeout and was killed
  std::string out;        // standard output
  std::string err;        // standard error
  std::string command;    // the words run, space-separated: names the run in a failure
};

struct RunOptions {
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;  // empty: captured into RunResult::out
  std::string stderrPath;  // empty: captured into RunResult::err
  // Zero waits for as long as the program runs; otherwise a program still running after
  // this long is killed, so a test that hangs it fails instead of hanging itself.
  std::chrono::milliseconds timeout{0};
  // A file-size limit (RLIMIT_FSIZE) in bytes for the program; negative leaves it as it is.
  long long fileSizeLimit = -1;
};

// An environment variable's value, or `fallback` when it is unset or empty. The tests take
// the programs to drive (CHALLENGE_SIGNER, PINPROOF_TOOL, ...) and a runner from there.
std::string FromEnv(const char* name, const char* fallback = "");

// True when the programs run under a runner such as Wine (E2E_RUNNER is set).
bool UnderRunner();

// argv[0] is the program as invoked; a runner prefix (such as "wine") may come before it
// through the E2E_RUNNER environment variable.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace e2e
