// Process set-up on Windows: binary standard streams, and the command line from the wide
// API, so arguments outside the ANSI code page arrive intact.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "base/utf16_windows.hpp"
#include "base/secret_memory.hpp"
#include "cli/process.hpp"

namespace cli {

// Writing to a closed pipe is already an error (ERROR_NO_DATA) rather than a signal.
void PrepareProcess() {
  base::DisableCoreDumps();
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
}

// The C runtime's argv is in the ANSI code page; the wide command line is what was typed.
std::vector<std::string> CommandLine(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(base::Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace cli
