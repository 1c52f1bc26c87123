// A failure inside libgcrypt that it treats as fatal ends the program with its reason as one
// line on standard error and status 1, never by a silent abort.
#include <gcrypt.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LibgcryptFailure, EndsTheRunWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fatal log line: libgcrypt logs it and aborts.
  EXPECT_EXIT(gcry_mpi_ec_get_mpi("q", nullptr, 0), ::testing::ExitedWithCode(1),
              "^libgcrypt: bad pointer .* passed to _gcry_ctx_get_pointer\n$");
  // libgcrypt's fatal-error path: it writes its own text and aborts.
  EXPECT_EXIT(
      {
        gcry_md_hd_t digest = nullptr;
        gcry_md_open(&digest, GCRY_MD_SHA256, 0);
        gcry_md_read(digest, GCRY_MD_SHA512);
      },
      ::testing::ExitedWithCode(1), "^libgcrypt: requested algo not in md context\n$");
  // Memory that cannot be had takes the same path.
  EXPECT_EXIT(gcry_xmalloc(SIZE_MAX - 64), ::testing::ExitedWithCode(1), "^libgcrypt: .+\n$");
}

}  // namespace
