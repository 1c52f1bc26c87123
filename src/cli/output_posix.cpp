/*
 * Sends text unconverted to the standard descriptors, both writers going through the same byte
 * view and write call.
 */
#include <unistd.h>

#include "base/file_system.hpp"
#include "cli/output.hpp"

namespace cli {
namespace {

// Copies nothing: the span is valid only while the text's storage lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

base::Result<void> WriteStdout(std::string_view text) {
  return base::os::WriteAll(STDOUT_FILENO, "/dev/stdout", bytesOf(text));
}

void WriteStderr(std::string_view text) {
  (void)base::os::WriteAll(STDERR_FILENO, "/dev/stderr", bytesOf(text));
}

}  // namespace cli
