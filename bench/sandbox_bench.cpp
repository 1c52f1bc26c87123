// The cost of entering the sandbox: each iteration forks a child that times sandbox::Confine
// (building the allowlist and loading it into the kernel) and hands the time back through
// shared memory, since a confined child can write nowhere else. Only the call is timed.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "sandbox/sandbox.hpp"

namespace {

void BM_Confine(benchmark::State& state) {
  auto* shared = static_cast<double*>(
      mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) {
    state.SkipWithError("mmap failed");
    return;
  }
  for (auto _ : state) {
    *shared = -1;
    const pid_t child = fork();
    if (child == 0) {
      const auto start = std::chrono::steady_clock::now();
      const bool confined = sandbox::Confine().has_value();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      *shared = confined ? took.count() : -1;
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (*shared < 0) {
      state.SkipWithError("the child could not enter the sandbox");
      break;
    }
    state.SetIterationTime(*shared);
  }
  munmap(shared, sizeof(double));
}
BENCHMARK(BM_Confine)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
