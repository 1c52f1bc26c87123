// A fresh directory for one test (or one suite), removed with everything in it afterwards.
// Names and paths are UTF-8 on every platform.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace test_support {

// A UTF-8 text as a path, and back, whatever the platform's narrow encoding.
inline std::filesystem::path Utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempDir {
 public:
  // `tag` names the test; a random suffix keeps parallel test processes apart.
  explicit TempDir(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() /
              Utf8Path(tag + "_" + std::to_string(std::random_device{}()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string Dir() const { return Utf8Text(path_); }
  std::string Path(const std::string& name) const { return Utf8Text(path_ / Utf8Path(name)); }

  // Writes `content` byte for byte to `name` in the directory and returns its path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / Utf8Path(name), std::ios::binary) << content;
    return Path(name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
