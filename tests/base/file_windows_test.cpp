// base/file.hpp on Windows: wide paths, what counts as a regular file, the system's reason
// texts, pipes, and new files that replace nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.hpp"
#include "base/file_system.hpp"
#include "base/utf16_windows.hpp"
#include "../support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// "ä", "ë", "€" and a character outside the Basic Multilingual Plane (U+1F511).
const std::string kUnicodeName = "k\xC3\xA4y-Zo\xC3\xAB-\xE2\x82\xAC-\xF0\x9F\x94\x91";

class FileWindowsTest : public ::testing::Test {
 protected:
  // The UTF-8 path of `name` in the test directory; the file is written through the
  // standard library's path, independently of the code under test.
  std::string write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }
  std::string utf8Dir() const { return dir_.Dir(); }

  test_support::TempDir dir_{"base_file_windows_test"};
};

TEST(Utf16Windows, RoundTripsAndReplacesInvalidInput) {
  EXPECT_EQ(base::WideFromUtf8(kUnicodeName), L"k\u00E4y-Zo\u00EB-\u20AC-\U0001F511");
  EXPECT_EQ(base::Utf8FromWide(base::WideFromUtf8(kUnicodeName)), kUnicodeName);
  EXPECT_EQ(base::WideFromUtf8(""), L"");
  EXPECT_EQ(base::WideFromUtf8("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(base::Utf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf16Windows, SystemMessagesHaveNoLineEnd) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
    const std::string text = base::SystemMessage(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n') << text;
    EXPECT_NE(text.back(), '\r') << text;
    EXPECT_EQ(text.find("winapi error"), std::string::npos) << text;
  }
  EXPECT_EQ(base::SystemMessage(0x2FFFFFFF), "winapi error #805306367");
}

TEST_F(FileWindowsTest, ReadsThroughWidePaths) {
  const std::string path = write(kUnicodeName + ".json", "0123456789");
  EXPECT_EQ(base::ReadWholeFile(path, 10).value(), "0123456789");
  auto tooLarge = base::ReadWholeFile(path, 9);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "read " + path + ": file is larger than 9 bytes");
  EXPECT_EQ(base::ReadSecretFile(path, 10)->view(), "0123456789");
}

TEST_F(FileWindowsTest, OpenErrorsNameThePathAndTheSystemReason) {
  const std::string missing = utf8Dir() + "\\" + kUnicodeName + ".json";
  auto opened = base::InputFile::OpenNoWait(missing);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message,
            "open " + missing + ": " + base::SystemMessage(ERROR_FILE_NOT_FOUND));
  auto read = base::ReadWholeFile(missing, 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, opened.error().message);
}

TEST_F(FileWindowsTest, OnlyDiskFilesAreRegular) {
  auto file = base::InputFile::OpenNoWait(write("a", "abc"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Info()->regular);
  EXPECT_EQ(file->Info()->size, 3u);
  EXPECT_EQ(file->ReadUpTo(2).value(), "ab");
  EXPECT_EQ(file->ReadUpTo(10).value(), "c");

  for (const std::string& notRegular : {utf8Dir(), std::string("NUL")}) {
    auto opened = base::InputFile::OpenNoWait(notRegular);
    ASSERT_TRUE(opened) << notRegular << ": " << opened.error().message;
    EXPECT_FALSE(opened->Info()->regular) << notRegular;
  }
  EXPECT_EQ(base::ReadWholeFile("NUL", 10).value(), "");
}

TEST(FileWindowsPipe, ClosedWriterIsEndOfFile) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD wrote = 0;
  ASSERT_TRUE(WriteFile(writeEnd, "xy", 2, &wrote, nullptr));
  CloseHandle(writeEnd);
  const auto handle = reinterpret_cast<std::intptr_t>(readEnd);
  EXPECT_FALSE(base::os::QueryInfo(handle, "pipe")->regular);
  char buffer[8];
  EXPECT_EQ(base::os::ReadSome(handle, "pipe", buffer).value(), 2u);
  EXPECT_EQ(base::os::ReadSome(handle, "pipe", buffer).value(), 0u);
  base::os::Close(handle);
}

TEST_F(FileWindowsTest, NewFilesNeverReplaceAnExistingOne) {
  const std::string path = utf8Dir() + "\\" + kUnicodeName + ".new";
  const std::uint8_t content[] = {'k', 'e', 'y', '\n'};
  const auto written = base::WriteNewFile(path, content);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(base::ReadWholeFile(path, 100).value(), "key\n");

  const std::uint8_t other[] = {'x'};
  auto again = base::WriteNewFile(path, other);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message,
            "open " + path + ": " + base::SystemMessage(ERROR_FILE_EXISTS));
  EXPECT_EQ(base::ReadWholeFile(path, 100).value(), "key\n");

  const std::string inMissingDir = utf8Dir() + "\\missing\\w.json";
  auto noDir = base::WriteNewFile(inMissingDir, content);
  ASSERT_FALSE(noDir);
  EXPECT_EQ(noDir.error().message.rfind("open " + inMissingDir + ": ", 0), 0u);
}

}  // namespace
