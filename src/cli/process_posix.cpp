#include <csignal>

#include "cli/process.hpp"

namespace cli {

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> CommandLine(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace cli
