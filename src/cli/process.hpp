// Process set-up shared by the front ends.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Makes the standard streams behave the same everywhere: a closed pipe on standard output
// is a write error rather than a signal, and no stream translates line ends. Core dumps
// are turned off before anything secret is read, since both programs handle keys.
void PrepareProcess();

// The command line as UTF-8 texts, the program name as invoked first.
std::vector<std::string> CommandLine(int argc, char** argv);

}  // namespace cli
