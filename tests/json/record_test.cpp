/*
 * Feeds JSON texts to the record reader and compares the outcome, a filled record or an error
 * message, with expectations written beside each case. Wallet texts mostly pass through one helper
 * that decodes into a new wallet and hands back the wallet or the error, and a second helper
 * builds on it for lists of texts that must fail. A smaller record of three texts covers strict
 * handling of unknown keys. DecodeDocument judges a whole text, while DecodeValue stops after one
 * value and reports the bytes used, leaving the rest to be judged with OnlyWhitespace. The tests
 * share no state, so they can run in any order.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <span>

#include "json/internal.hpp"
#include "keystore/keystore.hpp"
#include "../support/same_wallet.hpp"

// The reader is exercised through the wallet's own schema, the most varied record it fills.
namespace keystore {

// Readable failure output: the record as the writer shows it.
void PrintTo(const Keystore& w, std::ostream* os) { *os << Encode(w).view(); }

}  // namespace keystore

namespace {

using Wallet = keystore::Keystore;
using Crypto = keystore::CryptoData;
using json::UnknownKeys;

// The two records the tool reads, shaped as their owners declare them.

struct Challenge {
  // The declaration order matters: the test below builds its expected value positionally, as
  // Challenge{"1", "m", "t"}.
  std::string challengeId, message, expiresAt;
  bool operator==(const Challenge&) const = default;
};

// The list holds pointers into c, so c must stay alive and in place until decoding has finished. A
// new member needs an entry here, or its key counts as unknown.
json::Fields challengeFields(Challenge& c) {
  return {{"challenge_id", &c.challengeId}, {"message", &c.message}, {"expires_at", &c.expiresAt}};
}

// A failure returns only the error; whatever had been filled in by then is dropped with w. Tests
// that care about a record's earlier content therefore call DecodeDocument directly.
base::Result<Wallet> readWallet(std::string_view text, UnknownKeys unknown = UnknownKeys::Ignore) {
  Wallet w;
  // Only success or failure matters here, since the decoded data lands in w through the field
  // pointers.
  if (auto decoded = json::DecodeDocument(text, keystore::KeystoreFields(w), unknown); !decoded) {
    return std::unexpected(decoded.error());
  }
  return w;
}

// A text the reader must refuse, and the message it must give.
struct Refusal {
  // A std::string rather than a char pointer, because one case holds a NUL byte in the middle and
  // others are built at run time.
  std::string text;
  const char* message;
};

// Each text is read with unknown keys ignored, so a refusal comes from syntax or a mistyped value,
// not from a strange key. Messages must match in full.
void expectRefused(std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    // Some texts run to hundreds of thousands of brackets, so failure output shows just the first
    // 40 bytes.
    const std::string shown = c.text.substr(0, 40);
    auto wallet = readWallet(c.text);
    // A fatal assertion leaves only this helper: the remaining cases of the list are skipped, but
    // the calling test carries on. It also keeps error() from being asked of a successful result.
    ASSERT_FALSE(wallet) << shown;
    EXPECT_EQ(wallet.error().message, c.message) << shown;
  }
}

TEST(DecodeDocument, FillsTheWallet) {
  const struct {
    const char* text;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*expect)(Wallet&);  // fills a default wallet with what the text should give
  } cases[] = {
      {"{}", [](Wallet&) {}},
      {"null", [](Wallet&) {}},
      {" \t\r\n{ \"version\" : 3 , \"hint\":\"h\" }\n",
       [](Wallet& w) {
         w.Version = 3;
         w.Hint = "h";
       }},
      {R"({"version":1,"key_type":-2,"private_key":"pk","public_key":"pub","holder_id":"id","hint":"",
          "crypto":{"cipher":"aes-256-gcm","kdf":"argon2id","nonce":"n","ciphertext":"c",
                    "kdf_params":{"time":3,"memory":65536,"threads":4,"salt":"s"}}})",
       [](Wallet& w) {
         w.Version = 1;
         w.KeyType = -2;
         Crypto& c = w.Crypto.emplace();
         c.Cipher = "aes-256-gcm";
         c.KDF = "argon2id";
         // The braces follow the order time, memory, threads, salt, matching the four values in
         // the text.
         c.KDFParams = {3, 65536, 4, "s"};
         c.Nonce = "n";
         c.Ciphertext = "c";
         // The private key sits in a SecretBuffer rather than a string, yet the reader treats it
         // as a text field, as the "private_key" refusal further down shows.
         w.PrivateKey = base::SecretBuffer(std::string_view("pk"));
         w.PublicKey = "pub";
         w.HolderID = "id";
       }},
      // Unknown keys are skipped whatever their value.
      {R"({"note":{"a":[1,2.5e-3,{"b":null}],"c":"\u00e9"},"x":[],"y":true,"version":7,"z":{}})",
       [](Wallet& w) { w.Version = 7; }},
      // A repeated key: the later text or integer wins; null keeps what came before.
      {R"({"hint":"a","hint":"b","version":1,"version":2,"version":null,"hint":null})",
       [](Wallet& w) {
         // version goes 1, 2, then null and stays 2; hint goes "a", "b", then null and stays "b".
         w.Version = 2;
         w.Hint = "b";
       }},
      // A repeated section merges; a null section is left as it was.
      {R"({"crypto":{"cipher":"a","kdf_params":{"time":1,"salt":"s"}},
          "crypto":{"kdf":"k","kdf_params":{"time":2}},"crypto":{"kdf_params":null}})",
       [](Wallet& w) {
         // cipher and salt survive from the first object, kdf comes from the second, and time goes
         // from 1 to 2. The third object's null for kdf_params changes nothing, because that
         // section is a plain member and not an optional like crypto.
         Crypto& c = w.Crypto.emplace();
         c.Cipher = "a";
         c.KDF = "k";
         c.KDFParams.Time = 2;
         c.KDFParams.Salt = "s";
       }},
      // null on an optional section makes it absent, even after an object filled it.
      {R"({"crypto":{"cipher":"a"},"crypto":null})", [](Wallet&) {}},
      {R"({"crypto":{"cipher":"a"},"crypto":null,"crypto":{"kdf":"b"}})",
       [](Wallet& w) { w.Crypto.emplace().KDF = "b"; }},
      {R"({"crypto":{}})", [](Wallet& w) { w.Crypto.emplace(); }},
      // Keys match after escapes are decoded, then under simple case folding.
      {R"({"\u0068int":"escaped","VERSION":5,"Key_Type":6})",
       [](Wallet& w) {
         w.Version = 5;
         w.KeyType = 6;
         w.Hint = "escaped";
       }},
      {"{\"crypto\":{\"kdf_params\":{\"\xC5\xBF" "alt\":\"long s\",\"\xC5\xBF" "ALT\":\"again\"}}}",
       [](Wallet& w) { w.Crypto.emplace().KDFParams.Salt = "again"; }},
      {"{\"\xE2\x84\xAA" "ey_type\":9,\"\\u212Aey_type\":10}", [](Wallet& w) { w.KeyType = 10; }},
      // "é" folds onto no ASCII letter, so the key is unknown and skipped; the long s and the
      // Kelvin sign stand for their own letter only.
      {"{\"hint\\u00e9\":\"x\",\"h\xC3\xA9nt\":\"y\"}", [](Wallet&) {}},
      {"{\"\xC5\xBFint\":\"x\",\"\\u212Aint\":\"y\",\"hin\\u017F\":\"z\"}", [](Wallet&) {}},
      // A key with an invalid byte is replaced, not matched.
      {"{\"h\xFFint\":\"x\"}", [](Wallet&) {}},
  };
  for (const auto& c : cases) {
    auto wallet = readWallet(c.text);
    ASSERT_TRUE(wallet) << c.text << ": " << wallet.error().message;
    // Starting from a default wallet means a field that the case does not mention must still have
    // its default value, so stray writes show up too.
    Wallet expected;
    c.expect(expected);
    // On failure GoogleTest prints both wallets with the PrintTo above, which it finds because
    // that overload lives in the wallet's own namespace.
    EXPECT_PRED2(test_support::sameWallet, *wallet, expected) << c.text;
  }
}

TEST(DecodeDocument, ExactMatchComesBeforeFolding) {
  std::string lower, upper;
  // "Name" is listed first on purpose. A lookup that folded case straight away would give the key
  // "name" to upper and leave lower empty.
  const json::Fields fields{{"Name", &upper}, {"name", &lower}};
  ASSERT_TRUE(json::DecodeDocument(R"({"name":"l","Name":"u"})", fields, UnknownKeys::Refuse));
  EXPECT_EQ(lower, "l");
  EXPECT_EQ(upper, "u");
  // Failing an exact match, the first field that folds equal takes it.
  ASSERT_TRUE(json::DecodeDocument(R"({"NAME":"x"})", fields, UnknownKeys::Refuse));
  EXPECT_EQ(upper, "x");
}

TEST(DecodeDocument, NullLeavesAFilledRecordUntouched) {
  // Called twice to get two separate but equal wallets, one to decode into and one to compare
  // with.
  const auto filled = [] {
    Wallet w;
    w.Version = 4;
    w.Crypto.emplace();
    w.Hint = "kept";
    return w;
  };
  Wallet w = filled();
  Wallet before = filled();
  // A top-level null succeeds and writes nothing, which differs from null on the optional crypto
  // section just below.
  ASSERT_TRUE(json::DecodeDocument(" null ", keystore::KeystoreFields(w), UnknownKeys::Refuse));
  EXPECT_PRED2(test_support::sameWallet, w, before);
  ASSERT_TRUE(json::DecodeDocument(R"({"crypto":null,"hint":null})", keystore::KeystoreFields(w), UnknownKeys::Refuse));
  // Crypto is the one expected difference: its null empties the optional, while the null for hint
  // leaves "kept" in place.
  before.Crypto.reset();
  EXPECT_PRED2(test_support::sameWallet, w, before);
}

TEST(DecodeDocument, ChallengeRefusesUnknownKeys) {
  Challenge c;
  // Refusing unknown keys does not make matching stricter: "Message" and "EXPIRES_AT" still find
  // their fields by case folding.
  ASSERT_TRUE(json::DecodeDocument(R"({"challenge_id":"1","Message":"m","EXPIRES_AT":"t"})",
                                   challengeFields(c), UnknownKeys::Refuse));
  // The extra parentheses stop the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(c, (Challenge{"1", "m", "t"}));

  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"challenge_id":"1","note":"x"})", "unknown field \"note\""},
      {R"({"note":{"deep":[1]}})", "unknown field \"note\""},
      {R"({"message\u00e9":"x"})", "unknown field \"message\xC3\xA9\""},
      {R"({"challenge_id":1})", "cannot read a number into text field \"challenge_id\""},
      {R"({"message":{}})", "cannot read an object into text field \"message\""},
      {R"({"message":[]})", "cannot read an array into text field \"message\""},
      {R"({"message":true})", "cannot read a boolean into text field \"message\""},
      {R"(["challenge_id"])", "cannot read an array into a record"},
  };
  for (const auto& k : cases) {
    Challenge ignored;
    auto decoded = json::DecodeDocument(k.text, challengeFields(ignored), UnknownKeys::Refuse);
    ASSERT_FALSE(decoded) << k.text;
    EXPECT_EQ(decoded.error().message, k.message) << k.text;
  }
  // The wallet's unknown-key policy is the caller's choice too.
  auto refused = readWallet(R"({"crypto":{"kdf_params":{"pepper":1}}})", UnknownKeys::Refuse);
  ASSERT_FALSE(refused);
  // The policy reaches into nested sections, and the message joins the section names with dots to
  // give the full path from the root.
  EXPECT_EQ(refused.error().message, "unknown field \"crypto.kdf_params.pepper\"");
}

// A message names the first byte that cannot continue the text and the place where it stood.
// Printable characters appear in quotes and others as hex, so a form feed is 0x0C and a no-break
// space is reported by its first byte, 0xC2. Neither counts as JSON whitespace.
TEST(DecodeDocument, RefusesMalformedDocuments) {
  // A token ends as soon as it is complete: in 01 the number is 0, so the complaint about 1 is
  // that it follows a finished pair, and nullx fails the same way at x. Syntax errors win over
  // type errors: [1,] for version is refused for its bracket, not for being an array, and a lone [
  // is an unexpected end while [] is an array that cannot fill a record.
  expectRefused(std::initializer_list<Refusal>{
      {"", "unexpected end of input"},
      {" \n\t\r", "unexpected end of input"},
      {"\xEF\xBB\xBF{}", "invalid character 0xEF looking for beginning of value"},
      {"\f{}", "invalid character 0x0C looking for beginning of value"},
      {"\xC2\xA0{}", "invalid character 0xC2 looking for beginning of value"},
      {"{}\f", "invalid character 0x0C after top-level value"},
      {"{} {}", "invalid character '{' after top-level value"},
      {"{", "unexpected end of input"},
      {"{\"hint\"", "unexpected end of input"},
      {"{\"hint\":\"x\"", "unexpected end of input"},
      {R"({"hint":"x",})", "invalid character '}' looking for beginning of object key string"},
      {R"({"hint" "x"})", "invalid character '\"' after object key"},
      {R"({"hint":"x" "version":1})", "invalid character '\"' after object key:value pair"},
      {R"({'hint':"x"})", "invalid character '\\'' looking for beginning of object key string"},
      {R"({"hint":'x'})", "invalid character '\\'' looking for beginning of value"},
      {R"({hint:"x"})", "invalid character 'h' looking for beginning of object key string"},
      {"{/*c*/}", "invalid character '/' looking for beginning of object key string"},
      {"{\"hint\":\"a\nb\"}", "invalid character 0x0A in string literal"},
      {"{\"hint\":\"\x01\"}", "invalid character 0x01 in string literal"},
      {"{\"hint\":\"\x1F\"}", "invalid character 0x1F in string literal"},
      {std::string("{\"hint\":\"\0\"}", 12), "invalid character 0x00 in string literal"},
      {R"({"hint":"\x"})", "invalid character 'x' in string escape code"},
      {R"({"hint":\"x"})", R"(invalid character '\\' looking for beginning of value)"},
      {R"({"hint":"\u12G4"})", "invalid character 'G' in \\u hexadecimal character escape"},
      {R"({"hint":"\u12"})", "invalid character '\"' in \\u hexadecimal character escape"},
      {R"({"hint":"\uD800\u12"})", "invalid character '\"' in \\u hexadecimal character escape"},
      {R"({"hint":"\)", "unexpected end of input"},
      {R"({"version":01})", "invalid character '1' after object key:value pair"},
      {R"({"version":+1})", "invalid character '+' looking for beginning of value"},
      {R"({"version":-})", "invalid character '}' in numeric literal"},
      {R"({"version":.5})", "invalid character '.' looking for beginning of value"},
      {R"({"version":1.})", "invalid character '}' after decimal point in numeric literal"},
      {R"({"version":1e})", "invalid character '}' in exponent of numeric literal"},
      {R"({"version":nul})", "invalid character '}' in literal null"},
      {R"({"version":Null})", "invalid character 'N' looking for beginning of value"},
      {R"({"version":nullx})", "invalid character 'x' after object key:value pair"},
      // Syntax inside skipped values and wrongly typed values is still checked.
      {R"({"note":[1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"note":[1 2]})", "invalid character '2' after array element"},
      {R"({"note":{"a" 1}})", "invalid character '1' after object key"},
      {R"({"note":{"a":1,}})", "invalid character '}' looking for beginning of object key string"},
      {R"({"note":{1:2}})", "invalid character '1' looking for beginning of object key string"},
      {R"({"note":tru})", "invalid character '}' in literal true"},
      {R"({"note":[true,False]})", "invalid character 'F' looking for beginning of value"},
      {R"({"note":{"a":[}]})", "invalid character '}' looking for beginning of value"},
      {R"({"note":[}})", "invalid character '}' looking for beginning of value"},
      {R"({"version":[1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"hint":truth})", "invalid character 't' in literal true"},
      // Top-level values other than an object or null.
      {"[]", "cannot read an array into a record"},
      {"\"x\"", "cannot read a string into a record"},
      {"1", "cannot read a number into a record"},
      {"true", "cannot read a boolean into a record"},
      {"false", "cannot read a boolean into a record"},
      {"nul", "unexpected end of input"},
      {"[", "unexpected end of input"},
  });
}

TEST(DecodeDocument, ChecksEachFieldKind) {
  // Integers are judged by their spelling, so 1.0, 1e2 and 1E+0 are refused although their values
  // are whole. The message quotes the number as written.
  expectRefused(std::initializer_list<Refusal>{
      {R"({"version":"1"})", "cannot read a string into integer field \"version\""},
      {R"({"version":true})", "cannot read a boolean into integer field \"version\""},
      {R"({"version":{}})", "cannot read an object into integer field \"version\""},
      {R"({"version":[1]})", "cannot read an array into integer field \"version\""},
      {R"({"version":1.0})", "number 1.0 is not an integer, for field \"version\""},
      {R"({"version":1e2})", "number 1e2 is not an integer, for field \"version\""},
      {R"({"crypto":{"kdf_params":{"time":1E+0}}})",
       "number 1E+0 is not an integer, for field \"crypto.kdf_params.time\""},
      {R"({"crypto":"x"})", "cannot read a string into section \"crypto\""},
      {R"({"crypto":[]})", "cannot read an array into section \"crypto\""},
      {R"({"crypto":{"kdf_params":1}})", "cannot read a number into section \"crypto.kdf_params\""},
      {R"({"crypto":{"kdf_params":false}})", "cannot read a boolean into section \"crypto.kdf_params\""},
      {R"({"crypto":{"kdf_params":{"salt":0}}})",
       "cannot read a number into text field \"crypto.kdf_params.salt\""},
      {R"({"private_key":["k"]})", "cannot read an array into text field \"private_key\""},
  });
}

// The values sit on both sides of each limit. 18446744073709551616 is 2^64, which would wrap to 0
// in 64-bit arithmetic, and 256 would become 0 if cut to 8 bits, so range must be checked before
// anything is lost. -0 is accepted as 0 by the signed field but refused by the unsigned ones
// because of its minus sign.
TEST(DecodeDocument, IntegersFitTheirWidth) {
  const struct {
    const char* field;  // "version", "time" or "threads"
    const char* number;
    // Signed 64 bits can hold the full range of all three fields, so one column serves them all.
    std::int64_t expected;  // compared when no message is given
    // Just a part of the message, without number or field name; nullptr means the number must be
    // accepted.
    const char* message;
  } cases[] = {
      {"version", "9223372036854775807", INT64_MAX, nullptr},
      {"version", "-9223372036854775808", INT64_MIN, nullptr},
      {"version", "9223372036854775808", 0, "out of range for signed 64-bit"},
      {"version", "-9223372036854775809", 0, "out of range for signed 64-bit"},
      {"version", "18446744073709551616", 0, "out of range for signed 64-bit"},
      {"version", "123456789012345678901234567890", 0, "out of range for signed 64-bit"},
      {"version", "-0", 0, nullptr},
      {"version", "0", 0, nullptr},
      {"version", "-1", -1, nullptr},
      {"time", "4294967295", 4294967295, nullptr},
      {"time", "4294967296", 0, "out of range for unsigned 32-bit"},
      {"time", "0", 0, nullptr},
      {"time", "-0", 0, "out of range for unsigned 32-bit"},
      {"time", "-1", 0, "out of range for unsigned 32-bit"},
      {"threads", "255", 255, nullptr},
      {"threads", "256", 0, "out of range for unsigned 8-bit"},
      {"threads", "1000", 0, "out of range for unsigned 8-bit"},
      {"threads", "-0", 0, "out of range for unsigned 8-bit"},
      {"threads", "-1", 0, "out of range for unsigned 8-bit"},
  };
  for (const auto& c : cases) {
    const std::string field = c.field;
    // version sits at the top level, the others two sections down: "time" with "0" gives
    // {"crypto":{"kdf_params":{"time":0}}}.
    const std::string text =
        field == "version" ? R"({"version":)" + std::string(c.number) + "}"
                           : R"({"crypto":{"kdf_params":{")" + field + "\":" + c.number + "}}}";
    auto wallet = readWallet(text);
    if (c.message == nullptr) {
      ASSERT_TRUE(wallet) << text << ": " << wallet.error().message;
      // Crypto holds a value whenever it is read here, since the texts for time and threads
      // contain a crypto object. Widening also makes threads compare and print as a number.
      const std::int64_t got = field == "version" ? wallet->Version
                               : field == "time"  ? std::int64_t{wallet->Crypto->KDFParams.Time}
                                                  : std::int64_t{wallet->Crypto->KDFParams.Threads};
      EXPECT_EQ(got, c.expected) << text;
    } else {
      ASSERT_FALSE(wallet) << text;
      EXPECT_NE(wallet.error().message.find(c.message), std::string::npos)
          << text << ": " << wallet.error().message;
    }
  }
  auto outOfRange = readWallet(R"({"crypto":{"kdf_params":{"threads":-0}}})");
  ASSERT_FALSE(outOfRange);
  // The table checks only fragments, so this case pins the complete wording, with the number as
  // written and the dotted path.
  EXPECT_EQ(outOfRange.error().message,
            "number -0 is out of range for unsigned 8-bit field \"crypto.kdf_params.threads\"");
}

// A surrogate pair combines as 0x10000 plus ten bits from each half: D83D DE00 gives 0x10000 +
// 0xF400 + 0x200 = U+1F600, the bytes F0 9F 98 80. When a high half finds no partner, the escape
// after it must be read afresh: in D800 D800 DC00 the first becomes U+FFFD and the other two form
// U+10000.
TEST(DecodeDocument, DecodesTextAndReplacesInvalidUtf8) {
  const struct {
    std::string literal;  // the JSON string, quotes included
    std::string expected;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"\"\x7F\"", "\x7F"},
      // Surrogate escapes: a pair combines, anything unpaired becomes U+FFFD.
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {R"("\uD800")", "\xEF\xBF\xBD"},
      {R"("\uD800x")", "\xEF\xBF\xBDx"},
      {R"("\uDC00")", "\xEF\xBF\xBD"},
      {R"("\uDC00\uD800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\uD800\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\uD800\uD800\uDC00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\uD800\n")", "\xEF\xBF\xBD\n"},
      {R"("\uD800\\uDC00")", "\xEF\xBF\xBD\\uDC00"},
      // Each byte outside well-formed UTF-8 becomes one U+FFFD.
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {"\"a\x80z\"", "a\xEF\xBF\xBDz"},
      {"\"\xE2\x82" "a\"", "\xEF\xBF\xBD\xEF\xBF\xBD" "a"},
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC1\xBF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xE0\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF0\x80\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xED\x9F\xBF\"", "\xED\x9F\xBF"},
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF5\x80\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF0\x9F\x98\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC3\"", "\xEF\xBF\xBD"},
      {"\"\xC3\xC3\xA9\"", "\xEF\xBF\xBD\xC3\xA9"},
  };
  // Replacement goes byte by byte, not by sequence: the cut-off E2 82 before "a" yields two U+FFFD
  // and then the "a". Overlong forms (C0 80), encoded surrogates (ED A0 80) and values above
  // U+10FFFF (F4 90 80 80) likewise give one for each byte.
  for (const auto& c : cases) {
    auto wallet = readWallet("{\"hint\":" + c.literal + "}");
    ASSERT_TRUE(wallet) << c.literal << ": " << wallet.error().message;
    EXPECT_EQ(wallet->Hint, c.expected) << c.literal;
  }
}

// With one stack frame per level, nesting this deep could exhaust the stack, so the reader has to
// track open brackets without calling itself.
TEST(DecodeDocument, DeepNestingIsSkippedOrRefusedWithoutRecursion) {
  constexpr std::size_t kDepth = 200000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  // Builds {"a":{"a": and so on; the innermost value 1 and the closing braces follow after the
  // loop.
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kDepth, '}');

  // version comes last, so reading 2 proves that both skips ended exactly at their matching
  // brackets.
  auto skipped = readWallet(R"({"note":)" + arrays + R"(,"deep":)" + objects + R"(,"version":2})");
  ASSERT_TRUE(skipped) << skipped.error().message;
  EXPECT_EQ(skipped->Version, 2);

  // The same depth must hold when the text is refused: unclosed, closed by the wrong bracket, at
  // the top level, or given to an integer or text field. The type errors appear only for balanced
  // values, since the whole value is checked first.
  expectRefused(std::initializer_list<Refusal>{
      {R"({"note":)" + std::string(kDepth, '['), "unexpected end of input"},
      {R"({"note":)" + std::string(kDepth, '[') + "}", "invalid character '}' looking for beginning of value"},
      {std::string(100000, '['), "unexpected end of input"},
      {std::string(100000, '[') + std::string(100000, ']'), "cannot read an array into a record"},
      {R"({"version":)" + arrays + "}", "cannot read an array into integer field \"version\""},
      {R"({"crypto":{"kdf_params":{"salt":)" + objects + "}}}",
       "cannot read an object into text field \"crypto.kdf_params.salt\""},
  });
}

TEST(DecodeDocument, ReadsLargeValues) {
  // A mebibyte of text, escapes and unknown keys: read in one pass.
  std::string big(1 << 20, 'x');
  // The same mebibyte is both stored under hint and skipped under note, so both paths meet a large
  // string.
  auto wallet = readWallet(R"({"hint":")" + big + R"(","note":")" + big + "\"}");
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->Hint, big);

  std::string escaped;
  // Each round adds seven input bytes: a six-character escape and one raw invalid byte.
  for (int i = 0; i < (1 << 16); ++i) escaped += "\\u00e9\xFF";
  wallet = readWallet(R"({"hint":")" + escaped + "\"}");
  ASSERT_TRUE(wallet);
  // Each round decodes to five bytes, two for é and three for the U+FFFD replacing 0xFF, so 65536
  // rounds give 327680.
  EXPECT_EQ(wallet->Hint.size(), std::size_t{(1 << 16) * 5});

  std::string repeated = "{";
  // Each object ends with a comma, so the version pair added after the loop is needed to make the
  // text valid JSON.
  for (int i = 0; i < (1 << 15); ++i) repeated += R"("crypto":{"kdf_params":{"time":)" + std::to_string(i) + "}},";
  repeated += R"("version":1})";
  wallet = readWallet(repeated);
  ASSERT_TRUE(wallet);
  // All 32768 sections merge into one, and the last one written, 32767, remains.
  EXPECT_EQ(wallet->Crypto->KDFParams.Time, std::uint32_t{(1 << 15) - 1});
}

// The count includes whitespace before the value but none after it: two spaces and a twelve-byte
// object give 14. What follows is not examined, so "nullx" succeeds with 4 bytes used, and a
// second object or a NUL is left for the caller.
TEST(DecodeValue, ReportsTheBytesItConsumed) {
  const struct {
    std::string text;
    std::size_t consumed;
    // The case with a NUL gives its length explicitly; built from a plain literal, the view would
    // end before the NUL and be empty.
    std::string_view rest;
  } cases[] = {
      {"{}", 2, ""},
      {"  {\"hint\":\"h\"}  \n", 14, "  \n"},
      {"{}{}", 2, "{}"},
      {"null x", 4, " x"},
      {"nullx", 4, "x"},
      {std::string("\t{ }\0trailing", 13), 4, std::string_view("\0trailing", 9)},
      {"{\"version\":1}\n{\"version\":2}", 13, "\n{\"version\":2}"},
  };
  for (const auto& c : cases) {
    Wallet w;
    auto consumed = json::DecodeValue(c.text, keystore::KeystoreFields(w), UnknownKeys::Refuse);
    ASSERT_TRUE(consumed) << c.text << ": " << consumed.error().message;
    EXPECT_EQ(*consumed, c.consumed) << c.text;
    EXPECT_EQ(std::string_view(c.text).substr(*consumed), c.rest) << c.text;
    // The expected answer is computed separately with a search for any other character. An empty
    // rest finds none and so counts as whitespace.
    EXPECT_EQ(json::OnlyWhitespace(c.rest), c.rest.find_first_not_of(" \t\r\n") == std::string_view::npos);
  }
  Wallet w;
  auto decoded = json::DecodeValue("{\"hint\":\"h\"} {\"hint\":\"g\"}", keystore::KeystoreFields(w), UnknownKeys::Ignore);
  ASSERT_TRUE(decoded);
  // The second object is never read; otherwise hint would be "g".
  EXPECT_EQ(w.Hint, "h");
  // Whitespace alone holds no value, so it is an error rather than zero bytes consumed.
  EXPECT_FALSE(json::DecodeValue("   ", keystore::KeystoreFields(w), UnknownKeys::Ignore));
}

TEST(OnlyWhitespace, AcceptsExactlyTheFourJsonSpaces) {
  EXPECT_TRUE(json::OnlyWhitespace(""));
  EXPECT_TRUE(json::OnlyWhitespace(" \t\r\n"));
  // The NUL needs an explicit length, or it would become an empty view, which is accepted.
  const std::string_view others[] = {"\f", "\v", "\xC2\xA0", std::string_view("\0", 1), "x"};
  for (const std::string_view other : others) {
    EXPECT_FALSE(json::OnlyWhitespace(other)) << other;
    // With spaces on both sides, a check that looked only at the first or last byte would wrongly
    // pass.
    EXPECT_FALSE(json::OnlyWhitespace(std::string(" ") + std::string(other) + " ")) << other;
  }
}

}  // namespace
