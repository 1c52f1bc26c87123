// The small-file reader on real files: what it refuses before reading and what a read that
// fails becomes, in the texts of the rule it is given.
#include <gtest/gtest.h>

#include <string>

#include "base/file.hpp"
#include "../support/temp_dir.hpp"

namespace {

TEST(ReadSmallRegularFile, ReadsOnlyASmallRegularFile) {
  const test_support::TempDir dir("small_file_test");
  const base::SmallFileRule rule{16, "not small", "unreadable"};
  const std::string full(rule.limit, 'x');
  const std::string notSmall(rule.notSmall);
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
      // A regular file of size 0 whose first read fails (EIO): it is not too large.
      {"/proc/self/mem", "/proc/self/mem", std::string(rule.unreadable)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = base::ReadSmallRegularFile(c.path, rule);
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
