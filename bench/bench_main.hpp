// What every benchmark program's main does alike: its one failure line and exit, and the
// optional count of rounds it takes as its only argument.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// The program's name, for its failure and usage lines; each benchmark defines it.
extern const char* const kProgram;

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str());
  std::exit(1);
}

// `[ROUNDS]`, a positive count, or `fallback` when it is not given; a usage line and exit
// status 2 for anything else.
inline int RoundsArgument(int argc, char** argv, int fallback) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : fallback;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [ROUNDS]\n", kProgram);
    std::exit(2);
  }
  return rounds;
}

}  // namespace bench
