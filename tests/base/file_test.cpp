#include "base/file.hpp"

#include "../support/temp_dir.hpp"
#include "file_checks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Set by a test that wants the next close of a regular file to fail, as a close on a
// network file system does when the data it was still writing back could not be stored.
bool gFailNextFileClose = false;

}  // namespace

// Replaces the C library's close in this test program, base's calls included. The
// descriptor is closed all the same; only the result is a failure.
extern "C" int close(int fd) {
  struct stat info {};
  const bool fail = gFailNextFileClose && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const long result = ::syscall(SYS_close, fd);
  if (!fail) return static_cast<int>(result);
  gFailNextFileClose = false;
  errno = EIO;
  return -1;
}

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }
  test_support::TempDir dir_{"base_file_test"};
};

TEST_F(FileTest, ReadWholeFileHonoursTheLimit) {
  file_checks::ExpectReadWithinTheLimit(write("ten", "0123456789"));
  EXPECT_EQ(base::ReadWholeFile(write("empty", ""), 9).value(), "");
}

TEST_F(FileTest, ReadWholeFileStopsOnEndlessDevices) {
  auto endless = base::ReadWholeFile("/dev/zero", 1 << 20);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message, "read /dev/zero: file is larger than 1048576 bytes");
}

TEST_F(FileTest, OpenErrorsNameThePathAndReason) {
  const auto missing = dir_.Path("missing.json");
  file_checks::ExpectOpenFails(missing, "open " + missing + ": No such file or directory");
}

TEST_F(FileTest, InfoTellsRegularFilesAndSizes) {
  file_checks::ExpectRegularFileOfAbc(write("a", "abc"));

  auto dir = base::InputFile::OpenNoWait(dir_.path().string());
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dir->Info()->regular);
}

TEST_F(FileTest, NamedPipeWithoutWriterDoesNotBlock) {
  const auto fifo = dir_.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto file = base::InputFile::OpenNoWait(fifo);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Info()->regular);
  EXPECT_EQ(base::ReadWholeFile(fifo, 100).value(), "");
  EXPECT_EQ(base::ReadSecretFile(fifo, 100).value().size(), 0u);
}

TEST_F(FileTest, PipeKeepsWhatItsWriterLeft) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "wallet", 6), 6);
  ::close(ends[1]);
  EXPECT_EQ(base::ReadWholeFile("/dev/fd/" + std::to_string(ends[0]), 100).value(), "wallet");
  ::close(ends[0]);
}

// Opening does not wait for a writer, but reading waits for one that is there and still
// writing (another program's pipe): it ends only when that writer closes.
TEST_F(FileTest, PipeIsReadUntilItsWriterCloses) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&ends] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!::write(ends[1], "late", 4);
    ::close(ends[1]);
  });
  const auto read = base::ReadWholeFile("/dev/fd/" + std::to_string(ends[0]), 100);
  writer.join();
  ::close(ends[0]);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, "late");
}

// A new wallet is private from its first byte, and an existing file is never replaced.
TEST_F(FileTest, WriteNewFileIsOwnerOnlyAndReplacesNothing) {
  const std::string path = dir_.Path("w.json");
  const std::string text = "secret";
  const mode_t previous = ::umask(0);  // the file's mode must not depend on the umask
  const auto written = base::WriteNewFile(
      path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  ::umask(previous);
  ASSERT_TRUE(written) << written.error().message;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(base::ReadWholeFile(path, 100).value(), text);

  const std::string other = "other";
  const auto again = base::WriteNewFile(
      path, {reinterpret_cast<const std::uint8_t*>(other.data()), other.size()});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "open " + path + ": File exists");
  EXPECT_EQ(base::ReadWholeFile(path, 100).value(), text);
}

// A file whose close fails may not hold what was written: it is removed, as when a write
// fails, so no partial wallet is left to be mistaken for a good one.
TEST_F(FileTest, WriteNewFileLeavesNoFileWhenCloseFails) {
  const std::string path = dir_.Path("w.json");
  const std::string text = "secret";
  gFailNextFileClose = true;
  const auto written = base::WriteNewFile(
      path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  ASSERT_FALSE(gFailNextFileClose) << "the file was never closed";
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "close " + path + ": Input/output error");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
