// The challenge file reader on real files: what it refuses before reading and what a read
// that fails becomes.
#include <gtest/gtest.h>

#include <string>

#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"
#include "../support/temp_dir.hpp"

namespace {

TEST(ReadChallengeFile, ReadsOnlyASmallRegularFile) {
  const test_support::TempDir dir("challenge_file_test");
  const std::string full(pinproof::kMaxChallengeBytes, 'x');
  const std::string notSmall = "expected a small local PIN challenge file";
  struct Case {
    const char* name;
    std::string path;
    std::string error;  // empty: the file's bytes come back
  };
  const Case cases[] = {
      {"at the limit", dir.Write("full.json", full), ""},
      {"one byte past the limit", dir.Write("over.json", full + "x"), notSmall},
      {"a directory", dir.Dir(), notSmall},
#ifdef __linux__
      // A regular file of size 0 whose first read fails (EIO): it cannot be decoded, it is
      // not too large.
      {"/proc/self/mem", "/proc/self/mem", "invalid PIN challenge JSON"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = signer::ReadChallengeFile(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(text) << text.error().message;
      EXPECT_EQ(*text, full);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message, c.error);
    }
  }
}

}  // namespace
