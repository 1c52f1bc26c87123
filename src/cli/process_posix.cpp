#include <csignal>

#include "base/wipe.hpp"
#include "cli/process.hpp"

namespace cli {

void PrepareProcess() {
  base::DisableCoreDumps();
  std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLine(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace cli
