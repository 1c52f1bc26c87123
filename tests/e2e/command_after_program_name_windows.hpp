// The command line a test program was given after its own name, exactly as it was typed:
// what the console-mode probe and the double-click launcher start in turn.
#pragma once

#include <windows.h>

namespace e2e {

inline const wchar_t* CommandAfterProgramName() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace e2e
