// Argon2id timings: the project's own against libgcrypt's Argon2 and libsodium's
// crypto_pwhash on the same parameters, in one run, with the ratios printed at the end.
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <sodium.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "crypto/argon2/argon2id.hpp"
#include "crypto/argon2/internal.hpp"

namespace {

constexpr std::uint32_t kPasses = 3;
constexpr std::size_t kTagBytes = 32;
constexpr std::size_t kSaltBytes = 16;  // libsodium takes exactly this much

struct Case {
  std::uint32_t mebibytes;
  std::uint32_t lanes;
  int iterations;  // few: each run of the large cases takes up to seconds
};
constexpr Case kCases[] = {{64, 1, 5}, {256, 1, 3}, {256, 4, 3}};

const std::vector<std::uint8_t> kPassword{'c', 'o', 'r', 'r', 'e', 'c', 't',
                                          ' ', 'h', 'o', 'r', 's', 'e'};
const std::vector<std::uint8_t> kSalt(kSaltBytes, 0x5A);

std::string caseName(const char* implementation, const Case& c) {
  return std::string("argon2id/") + implementation + "/" + std::to_string(c.mebibytes) + "MiB/" +
         std::to_string(c.lanes) + "lane" + (c.lanes == 1 ? "" : "s");
}

void project(benchmark::State& state, Case c) {
  std::uint8_t tag[kTagBytes];
  for (auto _ : state) {
    const auto result = crypto::argon2::Argon2id(
        tag, {.passes = kPasses, .memory = c.mebibytes * 1024, .lanes = c.lanes},
        {.password = kPassword, .salt = kSalt});
    if (!result) state.SkipWithError(result.error().message.c_str());
    benchmark::DoNotOptimize(tag);
  }
}

void libgcrypt(benchmark::State& state, Case c) {
  const unsigned long params[4] = {kTagBytes, kPasses, c.mebibytes * 1024ul, c.lanes};
  std::uint8_t tag[kTagBytes];
  for (auto _ : state) {
    gcry_kdf_hd_t hd = nullptr;
    // No thread operations are given, so libgcrypt fills the lanes one after another.
    const bool ok =
        gcry_kdf_open(&hd, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, params, 4, kPassword.data(),
                      kPassword.size(), kSalt.data(), kSalt.size(), nullptr, 0, nullptr, 0) == 0 &&
        gcry_kdf_compute(hd, nullptr) == 0 && gcry_kdf_final(hd, kTagBytes, tag) == 0;
    gcry_kdf_close(hd);
    if (!ok) state.SkipWithError("libgcrypt refused the parameters");
    benchmark::DoNotOptimize(tag);
  }
}

void libsodium(benchmark::State& state, Case c) {
  std::uint8_t tag[kTagBytes];
  for (auto _ : state) {
    if (crypto_pwhash(tag, kTagBytes, reinterpret_cast<const char*>(kPassword.data()),
                      kPassword.size(), kSalt.data(), kPasses, std::size_t{c.mebibytes} << 20,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
      state.SkipWithError("libsodium failed");
    }
    benchmark::DoNotOptimize(tag);
  }
}

// The console report plus, at the end, each case's time against the others.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the output goes to logs

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        realMs_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nArgon2id ratios (real time; below 1 means the project is faster):\n");
    for (const Case& c : kCases) {
      const double* ours = find(caseName("project", c));
      if (ours == nullptr) continue;
      for (const char* other : {"libgcrypt", "libsodium"}) {
        const double* theirs = find(caseName(other, c));
        if (theirs == nullptr) continue;
        std::printf(
            "  %u MiB, %u lane%s: project / %-9s = %.3f  (%.1f ms vs %.1f ms, %.2fx as fast)\n",
            c.mebibytes, c.lanes, c.lanes == 1 ? " " : "s", other, *ours / *theirs, *ours, *theirs,
            *theirs / *ours);
      }
    }
  }

 private:
  const double* find(const std::string& prefix) const {
    // Names carry suffixes such as "/iterations:3/real_time".
    auto it = realMs_.lower_bound(prefix);
    if (it == realMs_.end() || it->first.compare(0, prefix.size(), prefix) != 0) return nullptr;
    return &it->second;
  }

  std::map<std::string, double> realMs_;
};

}  // namespace

int main(int argc, char** argv) {
  gcry_check_version(nullptr);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  if (sodium_init() < 0) {
    std::fprintf(stderr, "argon2_bench: libsodium failed to initialise\n");
    return 1;
  }
  std::printf("block function: %s, hardware threads: %u\n",
              crypto::argon2::BlockImplName(crypto::argon2::FastestBlockImpl()),
              std::thread::hardware_concurrency());
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark(caseName("project", c).c_str(), project, c)
        ->Iterations(c.iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(caseName("libgcrypt", c).c_str(), libgcrypt, c)
        ->Iterations(c.iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    if (c.lanes == 1) {
      benchmark::RegisterBenchmark(caseName("libsodium", c).c_str(), libsodium, c)
          ->Iterations(c.iterations)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
