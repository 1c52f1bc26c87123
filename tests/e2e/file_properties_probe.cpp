// Reads a program's Windows file properties the way Explorer does and checks them:
//   file_properties_probe PROGRAM.exe DESCRIPTION ICONS
// The version resource must name the product, this build's version (file and product, as
// text and as numbers) and DESCRIPTION; the application manifest must run the program as
// the invoking user, declare Windows 10 and 11 and opt into long paths; the program must
// carry ICONS icons (Explorer shows the first), each with the sizes Explorer draws.
// Prints one line per check ("ok ..." or "FAIL ..."); exits 1 if any fails.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef EXPECTED_VERSION
#error "EXPECTED_VERSION (the project version, e.g. L\"1.0.0\") must be defined"
#endif

namespace {

// main hands its arguments to three functions that check the version resource, the manifest and
// the icons in turn. Each opens the program by its path, without running it, and reports through
// check, which prints a line and adds any failure to one shared counter. A function stops early
// when its next step needs data it could not get, but the later ones still run. main turns the
// counter into the exit status.
constexpr std::wstring_view kProductName = L"challenge-signer";
constexpr std::wstring_view kExpectedVersion = EXPECTED_VERSION;
// Windows 11 has no GUID of its own and goes by Windows 10's. It is matched as text, so the
// manifest must spell it in lower case.
constexpr std::string_view kWindows10And11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";
constexpr WORD kManifestId = 1;

int failures = 0;

// Lossy, so for printing only: each UTF-16 unit past ASCII becomes '?', and different texts can
// print alike. Comparisons use the wide strings.
std::string narrow(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

// Returns normally after a failure, so a caller whose next step depends on the condition must test
// it again.
void check(bool passed, const std::string& what) {
  std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
  if (!passed) ++failures;
}

// The version resource's string for `name`, in the block of its first translation.
std::wstring versionString(std::vector<BYTE>& info, const wchar_t* name) {
  // Laid over the resource's bytes, so the order and width of the two fields must stay as they
  // are.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT size = 0;
  // The query returns a pointer into `info`, so nothing is freed here. For this block `size` is in
  // bytes, and fewer than 4 means no entry.
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &size) ||
      size < sizeof(Translation)) {
    return L"(no translation)";
  }
  wchar_t path[128];
  // Four padded hex digits each: language 0x0409 with code page 0x04b0 gives
  // \StringFileInfo\040904b0\ProductName.
  std::swprintf(path, sizeof(path) / sizeof(path[0]), L"\\StringFileInfo\\%04x%04x\\%ls",
                translations[0].language, translations[0].codePage, name);
  wchar_t* value = nullptr;
  // A missing string comes back as a placeholder, which then fails the comparison and shows in the
  // printed line.
  if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size) || size == 0) {
    return L"(missing)";
  }
  return std::wstring(value);  // size counts the terminating NUL
}

// "1.2.3" from the fixed file information's four 16-bit numbers, dropping a zero fourth.
std::wstring fixedVersion(DWORD high, DWORD low) {
  wchar_t text[64];
  // Each DWORD packs two numbers, the more significant in its high word: 0x00010002 and 0x00030000
  // give "1.2.3".
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%u.%u.%u", HIWORD(high), LOWORD(high),
                HIWORD(low));
  std::wstring out = text;
  if (LOWORD(low) != 0) out += L"." + std::to_wstring(LOWORD(low));
  return out;
}

void checkVersionResource(const std::wstring& program, std::wstring_view description) {
  DWORD ignored = 0;
  const DWORD bytes = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  check(bytes != 0, "version resource present");
  if (bytes == 0) return;
  std::vector<BYTE> info(bytes);
  if (!GetFileVersionInfoW(program.c_str(), 0, bytes, info.data())) {
    check(false, "version resource readable");
    return;
  }
  const struct {
    const wchar_t* name;
    std::wstring_view expected;
  } strings[] = {
      {L"ProductName", kProductName},
      {L"ProductVersion", kExpectedVersion},
      {L"FileVersion", kExpectedVersion},
      {L"FileDescription", description},
  };
  for (const auto& s : strings) {
    const std::wstring value = versionString(info, s.name);
    check(value == s.expected, narrow(s.name) + " \"" + narrow(value) + "\", expected \"" +
                                   narrow(s.expected) + "\"");
  }
  const std::wstring licence = versionString(info, L"LegalCopyright");
  check(licence.find(L"MIT") != std::wstring::npos,
        "LegalCopyright \"" + narrow(licence) + "\" names the MIT licence");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  // The root block "\" holds the fixed structure. The order of the tests matters: `fixed` is read
  // only once the query has succeeded and the size is known to cover it.
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
      size < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE) {
    check(false, "fixed file information present");
    return;
  }
  const std::wstring file = fixedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  const std::wstring product = fixedVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  check(file == kExpectedVersion, "numeric file version " + narrow(file));
  check(product == kExpectedVersion, "numeric product version " + narrow(product));
  check(fixed->dwFileType == VFT_APP, "file type: application");
}

void checkManifest(const std::wstring& program) {
  // Mapped as data, the program's code does not run and its imports are not loaded.
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  check(module != nullptr, "program loadable as resources");
  if (module == nullptr) return;
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kManifestId), RT_MANIFEST);
  const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  check(data != nullptr, "manifest resource 1 present");
  if (data != nullptr) {
    // The resource has no terminating NUL to rely on, so its length comes from SizeofResource. The
    // view points into the mapping and must not be used after FreeLibrary.
    const std::string_view manifest(data, SizeofResource(module, found));
    // The manifest is searched as text, not parsed as XML, so quotes and spacing must match
    // exactly.
    check(manifest.find("level=\"asInvoker\"") != std::string_view::npos,
          "manifest: requestedExecutionLevel asInvoker");
    check(manifest.find(std::string("<supportedOS Id=\"") + std::string(kWindows10And11) + "\"") !=
              std::string_view::npos,
          "manifest: supportedOS Windows 10 and 11");
    const auto open = manifest.find("<longPathAware");
    // Searching from the opening tag lets attributes such as xmlns stand before the ">". If the
    // tag is absent, `open` is npos and this search finds nothing either.
    const auto value = manifest.find(">true</longPathAware>", open);
    check(open != std::string_view::npos && value != std::string_view::npos,
          "manifest: longPathAware true");
  }
  FreeLibrary(module);
}

// Explorer's sizes: small and large icons, the 48-pixel view and the largest tiles.
void checkIcons(const std::wstring& program, int expected) {
  // Index -1 with no output arrays asks for the number of icons and extracts none.
  const UINT icons = ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0);
  check(static_cast<int>(icons) == expected,
        "icons: " + std::to_string(icons) + ", expected " + std::to_string(expected));
  for (const int size : {16, 32, 48, 256}) {
    if (expected == 0) break;
    HICON icon = nullptr;
    const UINT got = PrivateExtractIconsW(program.c_str(), 0, size, size, &icon, nullptr, 1, 0);
    // Zeroed so that the cleanup below can test the handles even when GetIconInfo was never
    // reached.
    ICONINFO info{};
    BITMAP bitmap{};
    const bool drawn = got == 1 && icon != nullptr && GetIconInfo(icon, &info) &&
                       GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap) != 0 &&
                       bitmap.bmWidth == size;
    check(drawn, "icon at " + std::to_string(size) + " pixels");
    // GetIconInfo creates both bitmaps for the caller, so they are deleted separately from the
    // icon.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (icon != nullptr) DestroyIcon(icon);
  }
}

}  // namespace

int main() {
  int argc = 0;
  // Taken from the wide command line because main's own arguments would pass through the ANSI code
  // page, which can lose characters of a path or description.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 4) {
    std::fprintf(stderr, "usage: file_properties_probe PROGRAM.exe DESCRIPTION ICONS\n");
    return 2;
  }
  std::printf("== %s\n", narrow(argv[1]).c_str());
  checkVersionResource(argv[1], argv[2]);
  checkManifest(argv[1]);
  checkIcons(argv[1], _wtoi(argv[3]));
  return failures == 0 ? 0 : 1;
}
