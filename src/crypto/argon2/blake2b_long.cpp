// BLAKE2b over a list of byte pieces and H', its variable-length form in Argon2, both on
// libsodium's BLAKE2b, which offers every digest length from 1 to 64 bytes.
#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/secret_memory.hpp"
#include "crypto/argon2/internal.hpp"
#include "crypto/scrub_stack.hpp"

namespace crypto::argon2 {
namespace {

constexpr std::size_t kLongStepBytes = 32;  // bytes H' keeps from each full digest
constexpr std::size_t kMinTagBytes = 4;     // Argon2's shortest tag

// H^out.size()(head || pieces...). The hash state holds the password while H0 is computed,
// so it is wiped before returning.
base::Result<void> hash(std::span<std::uint8_t> out, std::span<const std::uint8_t> head,
                        std::initializer_list<std::span<const std::uint8_t>> pieces) {
  crypto_generichash_blake2b_state state;
  bool ok = crypto_generichash_blake2b_init(&state, nullptr, 0, out.size()) == 0;
  if (ok && !head.empty()) {
    ok = crypto_generichash_blake2b_update(&state, head.data(), head.size()) == 0;
  }
  for (const auto& piece : pieces) {
    if (ok && !piece.empty()) {
      ok = crypto_generichash_blake2b_update(&state, piece.data(), piece.size()) == 0;
    }
  }
  ok = ok && crypto_generichash_blake2b_final(&state, out.data(), out.size()) == 0;
  base::Wipe(&state, sizeof state);
  ScrubStack();
  if (!ok) {
    return base::Fail("argon2id: BLAKE2b-" + std::to_string(out.size() * 8) + " is not available");
  }
  return {};
}

}  // namespace

bool TagLengthSupported(std::size_t bytes) { return bytes >= kMinTagBytes && bytes <= UINT32_MAX; }

base::Result<void> Blake2b(std::span<std::uint8_t> out,
                           std::initializer_list<std::span<const std::uint8_t>> pieces) {
  return hash(out, {}, pieces);
}

base::Result<void> Blake2bLong(std::span<std::uint8_t> out,
                               std::initializer_list<std::span<const std::uint8_t>> pieces) {
  if (!TagLengthSupported(out.size())) {
    return base::Fail("argon2id: an output of " + std::to_string(out.size()) +
                      " bytes is not supported");
  }
  std::uint8_t length[4];
  StoreLe32(length, static_cast<std::uint32_t>(out.size()));
  if (out.size() <= kBlake2bBytes) return hash(out, length, pieces);

  // V1 = H^64(LE32(T) || X), V(i+1) = H^64(Vi), the last one H^(T-32r)(Vr) with
  // r = ceil(T/32) - 2; the output is the first 32 bytes of V1..Vr, then all of V(r+1).
  std::uint8_t v[kBlake2bBytes];
  auto status = hash(v, length, pieces);
  const std::size_t r = (out.size() + kLongStepBytes - 1) / kLongStepBytes - 2;
  std::size_t written = 0;
  for (std::size_t i = 1; status && i <= r; ++i) {
    std::memcpy(out.data() + written, v, kLongStepBytes);
    written += kLongStepBytes;
    if (i < r) {
      std::uint8_t next[kBlake2bBytes];
      status = hash(next, {}, {std::span<const std::uint8_t>(v)});
      std::memcpy(v, next, sizeof(v));
      base::Wipe(next, sizeof(next));
    } else {
      status = hash(out.subspan(written), {}, {std::span<const std::uint8_t>(v)});
    }
  }
  base::Wipe(v, sizeof(v));
  return status;
}

}  // namespace crypto::argon2
