#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/output.hpp"

namespace cli {
namespace {

// Returns 0 or the errno of the failed write.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

}  // namespace

base::Result<void> WriteStdout(std::string_view text) {
  if (const int error = writeAll(STDOUT_FILENO, text); error != 0) {
    return base::Fail(std::string("write /dev/stdout: ") + std::strerror(error));
  }
  return {};
}

void WriteStderr(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }

}  // namespace cli
