// Argon2id at 256 MiB and 3 passes, as an unlocking run does it: one lane against
// libsodium's crypto_pwhash and four lanes against the reference library (libargon2), each
// in fresh memory. The runs are interleaved in rounds so a busy machine slows both sides
// alike; every round's ratio is printed, with the spread. Beside them, the compute limit:
// the same derivations in memory already resident (warm), in cycles per byte per pass, and
// what first touching fresh memory adds to that. A second fresh run follows the first at
// once: in a virtual machine that hands freed memory back to its host within a second or
// two, it gets memory the host still backs, the first usually memory it must supply again,
// and the two show what that costs.
// Usage: argon2_bench [ROUNDS]   (default 5)
#include <argon2.h>
#include <sodium.h>
#include <sys/resource.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypto/argon2/argon2id.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"

#include "bench_main.hpp"

const char* const bench::kProgram = "argon2_bench";

namespace {

namespace argon2 = crypto::argon2;

constexpr std::uint32_t kPasses = 3;
constexpr std::uint32_t kMebibytes = 256;
constexpr std::uint32_t kKibibytes = kMebibytes * 1024;
constexpr std::size_t kTagBytes = 32;
constexpr std::size_t kSaltBytes = 16;  // libsodium takes exactly this much
constexpr double kGoal = 0.5;           // at most this fraction of the other library's time
constexpr int kDefaultRounds = 5;

const std::vector<std::uint8_t> kPassword{'c', 'o', 'r', 'r', 'e', 'c', 't',
                                          ' ', 'h', 'o', 'r', 's', 'e'};
const std::vector<std::uint8_t> kSalt(kSaltBytes, 0x5A);

using Tag = std::vector<std::uint8_t>;

struct Timing {
  double ms = 0;             // wall time
  double cpuMs = 0;          // processor time of all the process's threads
  std::uint64_t cycles = 0;  // of the time-stamp counter, over the wall time
};

double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <typename Run>
Timing timed(Run&& run) {
  const double startCpu = processCpuMs();
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t startCycles = __rdtsc();
  run();
  const std::uint64_t cycles = __rdtsc() - startCycles;
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return {elapsed.count(), processCpuMs() - startCpu, cycles};
}

// ---- The derivations ---------------------------------------------------------------------

argon2::Params params(std::uint32_t lanes) {
  return {.passes = kPasses, .memory = kKibibytes, .lanes = lanes};
}

// As an unlocking run: the working memory is allocated, first touched and released inside.
Tag projectFresh(std::uint32_t lanes) {
  Tag tag(kTagBytes);
  const auto result = argon2::Argon2id(tag, params(lanes), {.password = kPassword, .salt = kSalt});
  if (!result) bench::Fail(result.error().message);
  return tag;
}

// In an area that earlier derivations have made resident: the compute limit.
Tag projectWarm(std::uint32_t lanes, argon2::WorkArea& area) {
  Tag tag(kTagBytes);
  const auto result = argon2::Argon2idWith(argon2::DefaultTuning(), tag, area.blocks(),
                                           params(lanes), {.password = kPassword, .salt = kSalt});
  if (!result) bench::Fail(result.error().message);
  return tag;
}

Tag libsodium() {
  Tag tag(kTagBytes);
  if (crypto_pwhash(tag.data(), tag.size(), reinterpret_cast<const char*>(kPassword.data()),
                    kPassword.size(), kSalt.data(), kPasses, std::size_t{kMebibytes} << 20,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    bench::Fail("libsodium failed");
  }
  return tag;
}

// The reference library runs one thread per lane.
Tag libargon2(std::uint32_t lanes) {
  Tag tag(kTagBytes);
  const int rc = argon2id_hash_raw(kPasses, kKibibytes, lanes, kPassword.data(), kPassword.size(),
                                   kSalt.data(), kSalt.size(), tag.data(), tag.size());
  if (rc != ARGON2_OK) bench::Fail(std::string("libargon2: ") + argon2_error_message(rc));
  return tag;
}

// ---- Rounds and figures ------------------------------------------------------------------

// One configuration's measurements, one entry per round.
struct Series {
  Series(std::uint32_t lanes, const char* other) : lanes(lanes), other(other) {}
  std::uint32_t lanes;
  const char* other;  // the library compared with
  std::vector<Timing> fresh, again, warm, theirs;  // again: fresh right after fresh
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> millis(const std::vector<Timing>& timings, double Timing::*field) {
  std::vector<double> out;
  for (const Timing& t : timings) out.push_back(t.*field);
  return out;
}

void checkSame(const Tag& ours, const Tag& theirs, const char* other) {
  if (ours != theirs) bench::Fail(std::string("the tags differ from ") + other + "'s");
}

// A round: fresh, fresh again, the other library, warm; the next configuration follows in
// the same round.
void runRound(Series& s, argon2::WorkArea& warmArea) {
  Tag fresh, again, theirs, warm;
  s.fresh.push_back(timed([&] { fresh = projectFresh(s.lanes); }));
  s.again.push_back(timed([&] { again = projectFresh(s.lanes); }));
  s.theirs.push_back(timed([&] { theirs = s.lanes == 1 ? libsodium() : libargon2(s.lanes); }));
  s.warm.push_back(timed([&] { warm = projectWarm(s.lanes, warmArea); }));
  checkSame(fresh, theirs, s.other);
  checkSame(again, theirs, s.other);
  checkSame(warm, theirs, s.other);
}

void report(const Series& s) {
  const double bytesPasses = double{kMebibytes} * (1 << 20) * kPasses;
  std::vector<double> ratios, againRatios, cyclesPerByte, firstTouch;
  for (std::size_t i = 0; i < s.fresh.size(); ++i) {
    ratios.push_back(s.fresh[i].ms / s.theirs[i].ms);
    againRatios.push_back(s.again[i].ms / s.theirs[i].ms);
    cyclesPerByte.push_back(static_cast<double>(s.warm[i].cycles) / bytesPasses);
    firstTouch.push_back(s.fresh[i].ms - s.warm[i].ms);
  }
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  const auto met = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= kGoal; });
  std::printf("%u lane%s against %s, wall time per round:", s.lanes, s.lanes == 1 ? "" : "s",
              s.other);
  for (const double r : ratios) std::printf(" %.2f", r);
  std::printf("\n  median %.2f, spread %.2f-%.2f; %zd of %zu rounds at most %.1f\n", median(ratios),
              *low, *high, met, ratios.size(), kGoal);
  std::printf("  fresh again, at once after the first:");
  for (const double r : againRatios) std::printf(" %.2f", r);
  std::printf(" (median %.2f, %.0f ms)\n", median(againRatios), median(millis(s.again, &Timing::ms)));
  const double oursCpu = median(millis(s.fresh, &Timing::cpuMs));
  const double theirsCpu = median(millis(s.theirs, &Timing::cpuMs));
  std::printf(
      "  medians: project %.0f ms, %s %.0f ms; processor time (all threads) %.0f ms against "
      "%.0f ms, %.2f\n",
      median(millis(s.fresh, &Timing::ms)), s.other, median(millis(s.theirs, &Timing::ms)),
      oursCpu, theirsCpu, oursCpu / theirsCpu);
  std::printf(
      "  warm memory: %.2f cycles per byte per pass (best %.2f; %.0f ms); first touch of fresh "
      "memory adds %.0f ms\n",
      median(cyclesPerByte), *std::min_element(cyclesPerByte.begin(), cyclesPerByte.end()),
      median(millis(s.warm, &Timing::ms)), median(firstTouch));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::RoundsArgument(argc, argv, kDefaultRounds);
  if (sodium_init() < 0) bench::Fail("libsodium failed to initialise");

  std::printf(
      "Argon2id, %u MiB, %u passes, %s block function, %u hardware threads; %d rounds, each\n"
      "running fresh, fresh again, theirs and warm in turn (fresh memory on both sides, as an\n"
      "unlocking run; cycles are the time-stamp counter's over the wall time)\n",
      kMebibytes, kPasses, argon2::BlockImplName(argon2::FastestBlockImpl()),
      std::thread::hardware_concurrency(), rounds);
  auto warmArea = argon2::WorkArea::Allocate(argon2::WorkBlocks(params(1)));
  if (!warmArea) bench::Fail(warmArea.error().message);
  projectWarm(1, *warmArea);  // makes it resident

  Series oneLane(1, "libsodium");
  Series fourLanes(4, "libargon2");
  for (int round = 0; round < rounds; ++round) {
    runRound(oneLane, *warmArea);
    runRound(fourLanes, *warmArea);
  }
  std::printf("Argon2id ratios, project's time over the other's (goal: at most %.1f)\n", kGoal);
  report(oneLane);
  report(fourLanes);
  return 0;
}
