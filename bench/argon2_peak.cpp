// Peak memory of one Argon2id derivation: prints the process's resident high-water mark
// before and after deriving with the given memory (MiB) and lanes, 3 passes.
#include <sodium.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/argon2/argon2id.hpp"

namespace {

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: argon2_peak MEBIBYTES LANES\n");
    return 2;
  }
  const auto mebibytes = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto lanes = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (sodium_init() < 0) return 1;  // Argon2id's BLAKE2b
  const std::vector<std::uint8_t> password{'p', 'w'};
  const std::vector<std::uint8_t> salt(16, 0x5A);
  std::uint8_t tag[32];
  const long before = peakKiB();
  const auto result =
      crypto::argon2::Argon2id(tag, {.passes = 3, .memory = mebibytes * 1024, .lanes = lanes},
                               {.password = password, .salt = salt});
  if (!result) {
    std::fprintf(stderr, "argon2_peak: %s\n", result.error().message.c_str());
    return 1;
  }
  const long after = peakKiB();
  std::printf(
      "peak memory, %u MiB x %u lane%s: %.1f MiB resident at most (%.1f MiB before; "
      "%.1f MiB above m)\n",
      mebibytes, lanes, lanes == 1 ? "" : "s", after / 1024.0, before / 1024.0,
      after / 1024.0 - mebibytes);
  return 0;
}
