#include <csignal>

#include "base/secret_memory.hpp"
#include "cli/process.hpp"

namespace cli {

void PrepareProcess() {
  base::DisableCoreDumps();
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG, so the half-written wallet is
  // removed, as after a full disk, instead of the signal ending the process around it.
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> CommandLine(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace cli
