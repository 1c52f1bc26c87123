// No POSIX desktop starts a terminal program in a window that closes with it: nothing waits.
#include "cli/double_click.hpp"

namespace cli {

LaunchFacts CurrentLaunchFacts() { return {}; }

int FinishRun(int status) { return status; }

}  // namespace cli
