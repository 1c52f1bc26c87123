// The stack scrub after each libsodium call that leaves secrets in its frames must reach
// below the deepest of those frames. Each call runs over stack painted beforehand; the
// deepest byte it changed must lie well within the scrubbed depth.
#include <sodium.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "crypto/scrub_stack.hpp"

namespace {

constexpr std::size_t kPainted = 4 * crypto::kScrubbedStackBytes;
constexpr unsigned char kPaint = 0xA5;
// Room for the frames of the functions that make these calls and scrub after them.
constexpr std::size_t kCallerFrames = 1024;

// Paints the stack below the caller's frame; returns the lowest painted address.
[[gnu::noinline]] std::uintptr_t paintBelow() {
  volatile unsigned char area[kPainted];
  for (std::size_t i = 0; i < kPainted; ++i) area[i] = kPaint;
  return reinterpret_cast<std::uintptr_t>(&area[0]);
}

// How far below `top` the deepest byte that no longer holds the paint lies.
[[gnu::noinline]] std::size_t depthUsed(std::uintptr_t lowest, std::uintptr_t top) {
  const auto* bytes = reinterpret_cast<const volatile unsigned char*>(lowest);
  std::size_t i = 0;
  while (lowest + i < top && bytes[i] == kPaint) ++i;
  return top - (lowest + i);
}

[[gnu::noinline]] void deriveKeyPair() {
  unsigned char seed[crypto_sign_SEEDBYTES] = {1};
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  ASSERT_EQ(crypto_sign_seed_keypair(publicKey, secretKey, seed), 0);
}

[[gnu::noinline]] void signLongMessage() {
  static const unsigned char message[5000] = {2};
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES] = {3};
  unsigned char signature[crypto_sign_BYTES];
  ASSERT_EQ(crypto_sign_detached(signature, nullptr, message, sizeof message, secretKey), 0);
}

[[gnu::noinline]] void hashToLongestDigest() {
  static const unsigned char input[1024] = {4};
  unsigned char digest[crypto_generichash_blake2b_BYTES_MAX];
  crypto_generichash_blake2b_state state;
  ASSERT_EQ(crypto_generichash_blake2b_init(&state, nullptr, 0, sizeof digest), 0);
  ASSERT_EQ(crypto_generichash_blake2b_update(&state, input, sizeof input), 0);
  ASSERT_EQ(crypto_generichash_blake2b_final(&state, digest, sizeof digest), 0);
}

TEST(ScrubStack, ReachesBelowEveryLibsodiumCallItFollows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer moves frames to a stack of its own; the release build "
                  "runs this test";
#endif
  ASSERT_GE(sodium_init(), 0);
  const struct {
    const char* name;
    void (*call)();
  } calls[] = {
      {"crypto_sign_seed_keypair", deriveKeyPair},
      {"crypto_sign_detached", signLongMessage},
      {"crypto_generichash_blake2b", hashToLongestDigest},
  };
  for (const auto& c : calls) {
    volatile unsigned char here = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(&here);
    const std::uintptr_t lowest = paintBelow();
    c.call();
    const std::size_t depth = depthUsed(lowest, top);
    EXPECT_LT(depth, kPainted - 1024) << c.name << " may reach below the painted stack";
    EXPECT_LE(depth + kCallerFrames, crypto::kScrubbedStackBytes)
        << c.name << " uses " << depth << " bytes of stack";
  }
}

}  // namespace
