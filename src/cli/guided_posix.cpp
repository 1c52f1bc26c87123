// No POSIX desktop starts a terminal program in a window of its own: no start is guided.
#include "cli/guided.hpp"

namespace cli {

std::unique_ptr<GuidedConsole> GuidedConsoleFor(std::span<const std::string>) { return nullptr; }

}  // namespace cli
