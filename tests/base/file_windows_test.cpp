// base/file.hpp on Windows: wide paths, what counts as a regular file, the system's reason
// texts, pipes, and new files that replace nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file.hpp"
#include "base/file_system.hpp"
#include "base/utf16_windows.hpp"
#include "../support/temp_dir.hpp"
#include "file_checks.hpp"

namespace {

namespace fs = std::filesystem;

using CloseHandleFunction = BOOL(WINAPI*)(HANDLE);
// Null until NewFileIsRemovedWhenItsCloseFails stores what the import pointed at. The replacement
// closes through this pointer, so no handle may be closed through the import between the swap and
// that assignment.
CloseHandleFunction gRealCloseHandle = nullptr;
bool gFailNextFileClose = false;  // the next close of a disk file fails

// Closes the handle, then reports the failure a disk file's close may have (a full disk
// when cached data is written out) if a test asked for one.
BOOL WINAPI closeHandleThatMayFail(HANDLE handle) {
  // The handle's type has to be asked before the close, as the handle means nothing afterwards.
  // Closing a pipe or another non-disk handle leaves the request pending for the next disk file.
  const bool fail = gFailNextFileClose && GetFileType(handle) == FILE_TYPE_DISK;
  const BOOL closed = gRealCloseHandle(handle);
  if (!fail) return closed;
  // One request fails one close. The cleared flag also tells the test that the failure was really
  // delivered.
  gFailNextFileClose = false;
  // Set after the real close, which could otherwise overwrite the code that the caller reads with
  // GetLastError.
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Points this program's import of CloseHandle, which base's calls go through, at
// `replacement`; returns what it pointed at, or nullptr when there is no such import.
CloseHandleFunction replaceCloseHandle(CloseHandleFunction replacement) {
  // A null name yields the load address of the running executable. The offsets in its headers are
  // relative to that address, which is why each one below is added to `image`. Only this module's
  // imports are changed; a DLL calls through its own table.
  auto* const image = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // There is one descriptor per imported DLL, and a descriptor whose Name is zero ends the table.
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    // Two parallel arrays describe the same imports: this one still holds the names, while the
    // loader has filled the FirstThunk one with function addresses. A name found at one index
    // therefore gives the slot to patch at the same index.
    const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + dll->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(image + dll->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      // An import by ordinal carries a number instead of the offset of a name, so following it as
      // an offset would read unrelated memory.
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "CloseHandle") != 0) continue;
      DWORD protection = 0;
      // The loaded import table may be read-only, so the slot is made writable for the change and
      // gets its former protection back afterwards. If that is refused, nothing has been altered
      // and the caller sees nullptr.
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return nullptr;
      }
      // Read before the slot is overwritten: it is the way to the real function and what the test
      // later puts back.
      const auto previous = reinterpret_cast<CloseHandleFunction>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      (void)VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return previous;
    }
  }
  return nullptr;
}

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

// The characters of kUnicodeName take two, three and four bytes in UTF-8, and the last one needs a
// surrogate pair in UTF-16, so the round trip covers each of these lengths.
TEST(Utf16Windows, RoundTripsAndReplacesInvalidInput) {
  EXPECT_EQ(base::WideFromUtf8(kUnicodeName), L"k\u00E4y-Zo\u00EB-\u20AC-\U0001F511");
  EXPECT_EQ(base::Utf8FromWide(base::WideFromUtf8(kUnicodeName)), kUnicodeName);
  EXPECT_EQ(base::WideFromUtf8(""), L"");
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one. The byte 0xFF can't occur in UTF-8 and becomes a single U+FFFD, with its neighbours kept.
  EXPECT_EQ(base::WideFromUtf8("a\xFF" "b"), L"a\uFFFDb");
  // 0xD800 is the first half of a surrogate pair with no second half, so it has no UTF-8 form; EF
  // BF BD is U+FFFD.
  EXPECT_EQ(base::Utf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf16Windows, SystemMessagesHaveNoLineEnd) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
    const std::string text = base::SystemMessage(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n') << text;
    EXPECT_NE(text.back(), '\r') << text;
    // "winapi error" begins the fallback text for codes without a system message, so its absence
    // shows that the text came from the system.
    EXPECT_EQ(text.find("winapi error"), std::string::npos) << text;
  }
  // 0x2FFFFFFF is 805306367 in decimal, the form in which the fallback prints an unknown code.
  EXPECT_EQ(base::SystemMessage(0x2FFFFFFF), "winapi error #805306367");
}

TEST_F(FileWindowsTest, ReadsThroughWidePaths) {
  const std::string path = write(kUnicodeName + ".json", "0123456789");
  file_checks::ExpectReadWithinTheLimit(path);
  EXPECT_EQ(base::ReadSecretFile(path, 10)->view(), "0123456789");
}

TEST_F(FileWindowsTest, OpenErrorsNameThePathAndTheSystemReason) {
  const std::string missing = utf8Dir() + "\\" + kUnicodeName + ".json";
  file_checks::ExpectOpenFails(
      missing, "open " + missing + ": " + base::SystemMessage(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileWindowsTest, OnlyDiskFilesAreRegular) {
  file_checks::ExpectRegularFileOfAbc(write("a", "abc"));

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
  // With a write end still open, the second read below would wait for more data instead of ending.
  CloseHandle(writeEnd);
  const auto handle = reinterpret_cast<std::intptr_t>(readEnd);
  EXPECT_FALSE(base::os::QueryInfo(handle, "pipe")->regular);
  char buffer[8];
  // The two bytes left in the pipe come first, short of the eight asked for; only then does the
  // closed writer show up as a read of zero bytes rather than as an error.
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
  // Only the start of the message is compared, which leaves the system's reason open; rfind from
  // position 0 matches nowhere but at the start.
  EXPECT_EQ(noDir.error().message.rfind("open " + inMissingDir + ": ", 0), 0u);
}

// The POSIX twin's contract: a file whose close fails may not hold what was written, so it
// is removed, as when a write fails.
TEST_F(FileWindowsTest, NewFileIsRemovedWhenItsCloseFails) {
  gRealCloseHandle = replaceCloseHandle(closeHandleThatMayFail);
  ASSERT_NE(gRealCloseHandle, nullptr) << "no import of CloseHandle to replace";
  const std::string path = utf8Dir() + "\\" + kUnicodeName + ".closed";
  const std::uint8_t content[] = {'k', 'e', 'y', '\n'};
  gFailNextFileClose = true;
  const auto written = base::WriteNewFile(path, content);
  // Taken before the reset below, since the flag is cleared only when the replacement has failed a
  // disk file's close.
  const bool closeFailed = !gFailNextFileClose;
  // The flag and the import are put back before the assertions, because a failing ASSERT returns
  // at once and would leave later tests with the replaced close.
  gFailNextFileClose = false;
  (void)replaceCloseHandle(gRealCloseHandle);
  ASSERT_TRUE(closeFailed) << "the file was never closed";
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "close " + path + ": " + base::SystemMessage(ERROR_DISK_FULL));
  // The path is widened first: on Windows a narrow string given to fs::path isn't read as UTF-8 by
  // default, and a wrongly decoded name would seem to be absent.
  EXPECT_FALSE(fs::exists(fs::path(base::WideFromUtf8(path))));
}

}  // namespace
