// Argon2id's cost per block, in nanoseconds of wall time per block per pass, at 1 MiB (in
// the processor's cache), 256 MiB and 1 GiB, with 1 and 4 lanes: the project's derivation
// in an area already resident (what the block function and the reference block's fetch
// cost) and in fresh memory (the allocating call), against libsodium's crypto_pwhash (1 lane
// only) and the reference library (libargon2, one thread per lane), which take fresh memory
// on every call. Each figure is the best of its rounds, the rounds interleaved.
// Usage: argon2_blocks [ROUNDS]   (default 3)
#include <argon2.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "crypto/argon2/argon2id.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/argon2/memory.hpp"

#include "bench_main.hpp"

const char* const bench::kProgram = "argon2_blocks";

namespace {

namespace argon2 = crypto::argon2;

constexpr std::uint32_t kPasses = 3;
constexpr std::size_t kTagBytes = 32;
constexpr int kDefaultRounds = 3;
const std::vector<std::uint8_t> kPassword{'p', 'a', 's', 's'};
const std::vector<std::uint8_t> kSalt(16, 0x5A);  // libsodium takes exactly 16 bytes

using Tag = std::vector<std::uint8_t>;

double msOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Case {
  std::uint32_t mebibytes;
  std::uint32_t lanes;
};

argon2::Params paramsOf(const Case& c) {
  return {.passes = kPasses, .memory = c.mebibytes * 1024, .lanes = c.lanes};
}

// The ways one case is derived; each returns its tag, which must agree.
struct Contender {
  const char* name;
  bool oneLaneOnly;
  std::function<Tag(const Case&, argon2::WorkArea&)> derive;
};

const Contender kContenders[] = {
    {"project, warm area", false,
     [](const Case& c, argon2::WorkArea& area) {
       Tag tag(kTagBytes);
       if (!argon2::Argon2idWith(argon2::DefaultTuning(), tag, area.blocks(), paramsOf(c),
                                 {.password = kPassword, .salt = kSalt})) {
         bench::Fail("the project's derivation failed");
       }
       return tag;
     }},
    {"project, fresh memory", false,
     [](const Case& c, argon2::WorkArea&) {
       Tag tag(kTagBytes);
       if (!argon2::Argon2id(tag, paramsOf(c), {.password = kPassword, .salt = kSalt})) {
         bench::Fail("the project's derivation failed");
       }
       return tag;
     }},
    {"libsodium", true,
     [](const Case& c, argon2::WorkArea&) {
       Tag tag(kTagBytes);
       if (crypto_pwhash(tag.data(), tag.size(), reinterpret_cast<const char*>(kPassword.data()),
                         kPassword.size(), kSalt.data(), kPasses,
                         std::size_t{c.mebibytes} << 20, crypto_pwhash_ALG_ARGON2ID13) != 0) {
         bench::Fail("libsodium failed");
       }
       return tag;
     }},
    {"libargon2", false,
     [](const Case& c, argon2::WorkArea&) {
       Tag tag(kTagBytes);
       const int rc =
           argon2id_hash_raw(kPasses, c.mebibytes * 1024, c.lanes, kPassword.data(),
                             kPassword.size(), kSalt.data(), kSalt.size(), tag.data(), tag.size());
       if (rc != ARGON2_OK) bench::Fail(std::string("libargon2: ") + argon2_error_message(rc));
       return tag;
     }},
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::RoundsArgument(argc, argv, kDefaultRounds);
  if (sodium_init() < 0) bench::Fail("libsodium failed to initialise");
  const Case cases[] = {{1, 1}, {256, 1}, {1024, 1}, {1, 4}, {256, 4}, {1024, 4}};

  std::printf("Argon2id nanoseconds per block per pass (%u passes, %s block function; best of %d)\n",
              kPasses, argon2::BlockImplName(argon2::FastestBlockImpl()), rounds);
  for (const Case& c : cases) {
    auto area = argon2::WorkArea::Allocate(argon2::WorkBlocks(paramsOf(c)));
    if (!area) bench::Fail(area.error().message);
    Tag reference = kContenders[0].derive(c, *area);  // also makes the area resident
    std::vector<double> best(std::size(kContenders), 0);
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < std::size(kContenders); ++k) {
        const Contender& contender = kContenders[k];
        if (contender.oneLaneOnly && c.lanes != 1) continue;
        Tag tag;
        const double ms = msOf([&] { tag = contender.derive(c, *area); });
        if (tag != reference) bench::Fail(std::string("the tags differ from ") + contender.name + "'s");
        if (best[k] == 0 || ms < best[k]) best[k] = ms;
      }
    }
    const double blockPasses = static_cast<double>(c.mebibytes) * 1024 * kPasses;
    std::printf("  %4u MiB, %u lane%s:", c.mebibytes, c.lanes, c.lanes == 1 ? " " : "s");
    for (std::size_t k = 0; k < std::size(kContenders); ++k) {
      if (best[k] == 0) continue;
      std::printf("  %s %.0f ns", kContenders[k].name, best[k] * 1e6 / blockPasses);
    }
    std::printf("\n");
  }
  return 0;
}
