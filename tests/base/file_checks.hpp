// What base/file.hpp does the same way on every platform, checked by the POSIX and the
// Windows file tests alike, each through its own paths and its system's reason texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/file.hpp"

namespace file_checks {

// `path` holds "0123456789": it is read whole within a limit of 10 bytes and refused,
// naming the path, within 9.
inline void ExpectReadWithinTheLimit(const std::string& path) {
  EXPECT_EQ(base::ReadWholeFile(path, 10).value(), "0123456789");
  auto tooLarge = base::ReadWholeFile(path, 9);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "read " + path + ": file is larger than 9 bytes");
}

// `missing` does not exist: opening it and reading it both fail with `message`.
inline void ExpectOpenFails(const std::string& missing, const std::string& message) {
  auto opened = base::InputFile::OpenNoWait(missing);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, message);
  auto read = base::ReadWholeFile(missing, 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, message);
}

// `path` holds "abc": it opens as a regular file of 3 bytes and is read in pieces, the last
// one short.
inline void ExpectRegularFileOfAbc(const std::string& path) {
  auto file = base::InputFile::OpenNoWait(path);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_TRUE(file->Info()->regular);
  EXPECT_EQ(file->Info()->size, 3u);
  EXPECT_EQ(file->ReadUpTo(2).value(), "ab");
  EXPECT_EQ(file->ReadUpTo(10).value(), "c");
}

}  // namespace file_checks
