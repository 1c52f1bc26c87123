// The standard streams as the front ends use them: the proof goes to standard output and
// its write errors count; standard error carries notices, prompts and messages, and a
// failure to write there is ignored.
#pragma once

#include <string_view>

#include "base/error.hpp"

namespace cli {

// Writes every byte; fails with "write /dev/stdout: <reason>".
base::Result<void> WriteStdout(std::string_view text);

// Writes UTF-8 text; errors are ignored. A Windows console gets it as UTF-16.
void WriteStderr(std::string_view text);

}  // namespace cli
