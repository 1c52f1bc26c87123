// The cost of entering the sandbox: each iteration forks a child that times sandbox::Confine
// (building the allowlist and loading it into the kernel) and hands the time back through
// shared memory, since a confined child can write nowhere else. Only the call is timed: its
// wall time, and its processor time (the "cpu_us" counter), which a busy machine inflates less.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

#include "sandbox/sandbox.hpp"

namespace {

struct Timing {
  double wall;  // seconds; negative when the child could not enter the sandbox
  double cpu;
};

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_Confine(benchmark::State& state) {
  auto* shared = static_cast<Timing*>(
      mmap(nullptr, sizeof(Timing), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) {
    state.SkipWithError("mmap failed");
    return;
  }
  double cpuTotal = 0;
  for (auto _ : state) {
    *shared = {-1, 0};
    const pid_t child = fork();
    if (child == 0) {
      const double cpuStart = threadCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      const bool confined = sandbox::Confine().has_value();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      *shared = {confined ? took.count() : -1, threadCpuSeconds() - cpuStart};
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (shared->wall < 0) {
      state.SkipWithError("the child could not enter the sandbox");
      break;
    }
    state.SetIterationTime(shared->wall);
    cpuTotal += shared->cpu;
  }
  state.counters["cpu_us"] = benchmark::Counter(cpuTotal * 1e6, benchmark::Counter::kAvgIterations);
  munmap(shared, sizeof(Timing));
}
BENCHMARK(BM_Confine)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
