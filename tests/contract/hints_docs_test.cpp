// Every hint of challenge-signer's table appears, with its message, in the troubleshooting
// sections of the README, the zip's README.txt and the man page, word for word (line breaks
// and table or list marks aside). A hint's "%s" reads "a/..." there.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cmd/challenge-signer/hints.hpp"

namespace {

constexpr std::string_view kAddressInDocs = "a/...";
constexpr std::string_view kMarks = " \"`|:";

// The file's text with every run of spaces, tabs and line ends made one space.
std::string flowed(const std::string& path) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  std::string out;
  for (const char c : text.str()) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

std::string asInDocs(std::string_view hint) {
  std::string text(hint);
  for (std::size_t at; (at = text.find("%s")) != std::string::npos;) {
    text.replace(at, 2, kAddressInDocs);
  }
  return text;
}

TEST(HintsInDocuments, EachMessageIsFollowedByItsHint) {
  const struct {
    const char* document;
    const char* heading;
  } documents[] = {{"README.md", "## Troubleshooting"},
                   {"packaging/README.txt", "When something goes wrong -"},
                   {"man/challenge-signer.1.scd", "# TROUBLESHOOTING"}};
  for (const auto& [document, heading] : documents) {
    const std::string text = flowed(document);
    ASSERT_FALSE(text.empty()) << document;
    const std::size_t section = text.find(heading);
    ASSERT_NE(section, std::string::npos) << document << " has no \"" << heading << "\"";
    for (const auto& [message, hint] : challenge_signer::kHints) {
      // The message quoted as itself: in quotes, backticks or alone on its line.
      std::size_t at = section;
      bool found = false;
      while ((at = text.find(message, at)) != std::string::npos) {
        std::size_t after = at + message.size();
        at = after;
        if (after < text.size() && kMarks.find(text[after]) == std::string_view::npos) continue;
        while (after < text.size() && kMarks.find(text[after]) != std::string_view::npos) ++after;
        if (text.compare(after, asInDocs(hint).size(), asInDocs(hint)) == 0) {
          found = true;
          break;
        }
      }
      EXPECT_TRUE(found) << document << ": \"" << message << "\" is not followed by its hint \""
                         << asInDocs(hint) << "\"";
    }
  }
}

}  // namespace
