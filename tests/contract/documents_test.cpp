// The documents against the code: every limit and text that README.md, the man page sources
// and the zip's README.txt quote, found by the words around it, must be what the constant
// says. A stale quote fails with its file and line. And every hint of challenge-signer's table
// appears, with its message, in the troubleshooting sections of the README, the zip's
// README.txt and the man page, word for word (line breaks and table or list marks aside).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/double_click.hpp"
#include "cli/guided.hpp"
#include "cli/line_editor.hpp"
#include "cli/prompt.hpp"
#include "cmd/challenge-signer/hints.hpp"
#include "cmd/pinproof-tool/commands.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"

namespace {

const char* const kDocuments[] = {"README.md", "man/challenge-signer.1.scd",
                                  "man/pinproof-tool.1.scd", "packaging/README.txt"};

// A document as one run of text: lines joined and white space collapsed, so a phrase the
// document wraps still reads as one, with scdoc's "\_" read as "_". lineOf names the line
// each character came from.
struct Document {
  std::string name;
  std::vector<std::string> lines;
  std::string text;
  std::vector<std::size_t> lineOf;
};

Document read(const std::string& name) {
  Document doc{name, {}, {}, {}};
  std::ifstream in(std::string(SOURCE_DIR) + "/" + name);
  EXPECT_TRUE(in) << "cannot read " << name;
  for (std::string line; std::getline(in, line);) doc.lines.push_back(line);
  for (std::size_t n = 0; n < doc.lines.size(); ++n) {
    const std::string& line = doc.lines[n];
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '_') continue;
      if (c == '\t' || c == '\r') c = ' ';
      if (c == ' ' && (doc.text.empty() || doc.text.back() == ' ')) continue;
      doc.text += c;
      doc.lineOf.push_back(n + 1);
    }
    if (!doc.text.empty() && doc.text.back() != ' ') {
      doc.text += ' ';
      doc.lineOf.push_back(n + 1);
    }
  }
  return doc;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return std::string(text);
}

// The words between the first "(" and ")" of a text.
std::string inParentheses(std::string_view text) {
  const std::size_t open = text.find('(');
  return std::string(text.substr(open + 1, text.find(')', open) - open - 1));
}

// A quote of a limit or text: where the words around it say what it is, the capture is it.
struct Claim {
  std::string what;
  std::vector<const char*> patterns;  // each with one capture group
  std::string expected;
};

TEST(Documents, QuoteTheLimitsAndTextsTheCodeHas) {
  const std::string prompt = trimmed(cli::kPassphrasePrompt);
  const std::vector<Claim> claims = {
      {"the challenge file's limit in bytes",
       {R"re(regular file of at most (\d+) bytes)re", R"re(RFC 3339 time in UTC[^)]*\)\. At most (\d+) bytes)re"},
       std::to_string(pinproof::kMaxChallengeBytes)},
      {"the challenge read's bound in bytes", {R"re(no more than (\d+) bytes are)re"},
       std::to_string(pinproof::kMaxChallengeBytes + 1)},
      {"the wallet file's limit in MiB",
       {R"re(larger than (\d+) MiB are refused)re", R"re(at most (\d+) MiB of strict JSON)re",
        R"re(are ignored\. At most (\d+) MiB)re"},
       std::to_string(keystore::kMaxKeystoreBytes >> 20)},
      {"the challenge's lifetime in minutes", {R"re(more than (\d+) minutes from now)re"},
       std::to_string(pinproof::kMaxLifetime.count() / 60)},
      {"the challenge's lifetime in seconds",
       {R"re(expires within the next (\d+) seconds)re", R"re(expires more than (\d+) seconds ahead)re",
        R"re(`-ttl` takes 1 to (\d+) seconds)re", R"re(expires, 1 to (\d+) \(default)re"},
       std::to_string(pinproof::kMaxLifetime.count())},
      {"-ttl's default in seconds", {R"re(expires, 1 to \d+ \(default (\d+)\))re"},
       std::to_string(tool::kDefaultTtlSeconds)},
      {"the unlock cost's limit in GiB", {R"re(above (\d+) GiB)re", R"re(may be at most (\d+) GiB)re"},
       std::to_string(keystore::kMaxKDFPassKiB >> 20)},
      {"the passphrase file's limit in bytes", {R"re(from this file \(at most (\d+) bytes)re"},
       std::to_string(tool::kMaxPassphraseFileBytes)},
      {"the proof file's limit in bytes", {R"re(_128 hex_"\}\. At most (\d+) bytes)re"},
       std::to_string(tool::kMaxProofBytes)},
      {"the prompt", {R"re(asks "([^"]+)")re"}, prompt},
      {"the operator and pool", {R"re(roves to the ([^".,;]+?) pool that you control)re", R"re(\("([^"(]+?) · first payout PIN for)re"},
       std::string(pinproof::kOperator) + " " + std::string(pinproof::kPool)},
      {"the closing line", {R"re(line, "([^"]+)", and waits)re", R"re(ends with "([^"]+)" and waits)re"},
       trimmed(cli::kPressEnterLine)},
      {"the guided wallet question", {R"re((Wallet file \([^)]*\):))re"}, trimmed(cli::kAskWalletFile)},
      {"the guided challenge question", {R"re((Challenge file \([^)]*\):))re"},
       trimmed(cli::kAskChallengeFile)},
      {"the guided questions' hint", {R"re(for the challenge file \("([^"]+)"\))re"},
       inParentheses(cli::kAskWalletFile)},
      {"verify's verdict", {R"re(Prints "([^"]*)_address_")re"}, std::string(tool::kVerifiedFor)},
      {"verify's refusal", {R"re(a rejected proof as "([^"]*)_reason_")re"}, std::string(tool::kRejected)},
  };
  // Messages the documents list as examples: each must be one the program says.
  const std::set<std::string> signerSays = {
      std::string(pinproof::kNotSmallChallenge), std::string(pinproof::kInvalidChallengeJson),
      std::string(pinproof::kInvalidWalletPublicKey), std::string(pinproof::kInvalidChallengeId),
      std::string(pinproof::kExpiredChallenge), std::string(pinproof::kMismatchedChallenge),
      signer::kNotAWallet, signer::kCannotUnlock, std::string(cli::kNotInteractiveMessage),
      cli::kEndOfInputMessage};
  const std::set<std::string> toolRejects = {
      std::string(pinproof::kSignatureFails), std::string(pinproof::kInvalidProofKey),
      std::string(pinproof::kInvalidProofSignature), std::string(pinproof::kMismatchedChallenge),
      std::string(pinproof::kExpiredChallenge), std::string(pinproof::kNotSmallChallenge)};
  // Where a document lists messages as examples: the pattern's capture holds them, each in
  // double quotes, or is the one message itself.
  const struct Examples {
    const char* pattern;
    bool quotedList;
    const std::set<std::string>* says;
  } examples[] = {
      {R"re(says why, for example (.+?) Nothing is written)re", true, &signerSays},
      {R"re(for example "proof rejected: ([^"]+)")re", false, &toolRejects},
  };

  std::map<std::string, bool> quoted;
  bool promptAfterNotice = false;
  for (const char* name : kDocuments) {
    const Document doc = read(name);
    const auto where = [&](const std::smatch& m, int group) {
      return doc.name + ":" + std::to_string(doc.lineOf[m.position(group)]);
    };
    for (const Claim& claim : claims) {
      for (const char* pattern : claim.patterns) {
        const std::regex re(pattern);
        for (auto m = std::sregex_iterator(doc.text.begin(), doc.text.end(), re);
             m != std::sregex_iterator(); ++m) {
          quoted[claim.what] = true;
          EXPECT_EQ((*m)[1].str(), claim.expected)
              << where(*m, 1) << " quotes " << claim.what << " as \"" << (*m)[1].str()
              << "\"; the code says \"" << claim.expected << "\"";
        }
      }
    }
    for (const Examples& e : examples) {
      const std::regex re(e.pattern);
      for (auto m = std::sregex_iterator(doc.text.begin(), doc.text.end(), re);
           m != std::sregex_iterator(); ++m) {
        quoted[e.pattern] = true;
        // Each message and where it starts in the document.
        std::vector<std::pair<std::string, std::size_t>> messages{
            {(*m)[1].str(), static_cast<std::size_t>(m->position(1))}};
        if (e.quotedList) {
          messages.clear();
          const std::string list = (*m)[1].str();
          const std::regex quote(R"re("([^"]+)")re");
          for (auto q = std::sregex_iterator(list.begin(), list.end(), quote);
               q != std::sregex_iterator(); ++q) {
            // A message with a placeholder ("open _path_: _reason_") is not a fixed text.
            if ((*q)[1].str().find('_') != std::string::npos) continue;
            messages.emplace_back((*q)[1].str(), m->position(1) + q->position(1));
          }
        }
        for (const auto& [message, at] : messages) {
          EXPECT_TRUE(e.says->contains(message))
              << doc.name << ":" << doc.lineOf[at] << " quotes \"" << message
              << "\", which the program never says";
        }
      }
    }
    // A transcript: the line after the notice, when it is a prompt, is the prompt.
    for (std::size_t n = 0; n + 1 < doc.lines.size(); ++n) {
      const std::string& line = doc.lines[n];
      const std::string next = trimmed(doc.lines[n + 1]);
      if (line.find(" first payout PIN for a/") == std::string::npos || !next.ends_with(':')) continue;
      promptAfterNotice = true;
      EXPECT_EQ(next, prompt) << doc.name << ":" << n + 2 << " shows the prompt as \"" << next
                              << "\"; the code says \"" << prompt << "\"";
    }
  }
  // A check that finds nothing checks nothing: each kind of quote is still in some document.
  for (const Claim& claim : claims) {
    EXPECT_TRUE(quoted[claim.what]) << "no document quotes " << claim.what
                                    << " in the words this test looks for";
  }
  for (const Examples& e : examples) {
    EXPECT_TRUE(quoted[e.pattern]) << "no document lists messages as " << e.pattern;
  }
  EXPECT_TRUE(promptAfterNotice) << "no transcript shows the prompt after the notice";
}

// A hint's "%s" reads "a/..." in the documents.
constexpr std::string_view kAddressInDocs = "a/...";
constexpr std::string_view kMarks = " \"`|:";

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
    const std::string text = read(document).text;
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
