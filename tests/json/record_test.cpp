#include "json/record.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>

#include "json/internal.hpp"
#include "../support/json_sample.hpp"

// The reader is exercised through a record of its own (json_sample.hpp), not a wallet's.
namespace test_support {

// Readable failure output: the record as the writer shows it.
void PrintTo(const Sample& s, std::ostream* os) {
  *os << json::EncodeSecret(json::Describe(s, sampleFields), json::Layout::Compact).view();
}

}  // namespace test_support

namespace {

using test_support::Part;
using test_support::Sample;
using test_support::sameSample;
using test_support::sampleFields;

using json::UnknownKeys;

base::Result<Sample> readSample(std::string_view text, UnknownKeys unknown = UnknownKeys::Ignore) {
  Sample s;
  if (auto decoded = json::DecodeDocument(text, sampleFields(s), unknown); !decoded) {
    return std::unexpected(decoded.error());
  }
  return s;
}

// A text the reader must refuse, and the message it must give.
struct Refusal {
  // A std::string rather than a char pointer, because one case holds a NUL byte in the middle and
  // others are built at run time.
  std::string text;
  const char* message;
};

void expectRefused(std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    const std::string shown = c.text.substr(0, 40);
    auto sample = readSample(c.text);
    ASSERT_FALSE(sample) << shown;
    EXPECT_EQ(sample.error().message, c.message) << shown;
  }
}

TEST(DecodeDocument, FillsTheSample) {
  const struct {
    const char* text;
    void (*expect)(Sample&);  // fills a default record with what the text should give
  } cases[] = {
      {"{}", [](Sample&) {}},
      {"null", [](Sample&) {}},
      {" \t\r\n{ \"number\" : 3 , \"hint\":\"h\" }\n",
       [](Sample& w) {
         w.Number = 3;
         w.Hint = "h";
       }},
      {R"({"number":1,"kind":-2,"secret":"pk","name":"pub","owner":"id","hint":"",
          "part":{"first":"f","second":"s","third":"n","fourth":"c",
                    "inner":{"wide":3,"other":65536,"narrow":4,"style":"s"}}})",
       [](Sample& w) {
         w.Number = 1;
         w.Kind = -2;
         Part& c = w.Part.emplace();
         c.First = "f";
         c.Second = "s";
         c.Inner = {3, 65536, 4, "s"};
         c.Third = "n";
         c.Fourth = "c";
         w.Secret = base::SecretBuffer(std::string_view("pk"));
         w.Name = "pub";
         w.Owner = "id";
       }},
      // Unknown keys are skipped whatever their value.
      {R"({"not a field":{"a":[1,2.5e-3,{"b":null}],"c":"\u00e9"},"x":[],"y":true,"number":7,"z":{}})",
       [](Sample& w) { w.Number = 7; }},
      // A repeated key: the later text or integer wins; null keeps what came before.
      {R"({"hint":"a","hint":"b","number":1,"number":2,"number":null,"hint":null})",
       [](Sample& w) {
         w.Number = 2;
         w.Hint = "b";
       }},
      // A repeated section merges; a null section is left as it was.
      {R"({"part":{"first":"a","inner":{"wide":1,"style":"s"}},
          "part":{"second":"k","inner":{"wide":2}},"part":{"inner":null}})",
       [](Sample& w) {
         Part& c = w.Part.emplace();
         c.First = "a";
         c.Second = "k";
         c.Inner.Wide = 2;
         c.Inner.Style = "s";
       }},
      // null on an optional section makes it absent, even after an object filled it.
      {R"({"part":{"first":"a"},"part":null})", [](Sample&) {}},
      {R"({"part":{"first":"a"},"part":null,"part":{"second":"b"}})",
       [](Sample& w) { w.Part.emplace().Second = "b"; }},
      {R"({"part":{}})", [](Sample& w) { w.Part.emplace(); }},
      // Keys match after escapes are decoded, then under simple case folding.
      {R"({"\u0068int":"escaped","NUMBER":5,"Kind":6})",
       [](Sample& w) {
         w.Number = 5;
         w.Kind = 6;
         w.Hint = "escaped";
       }},
      {"{\"part\":{\"inner\":{\"\xC5\xBF" "tyle\":\"long s\",\"\xC5\xBF" "TYLE\":\"again\"}}}",
       [](Sample& w) { w.Part.emplace().Inner.Style = "again"; }},
      {"{\"\xE2\x84\xAA" "ind\":9,\"\\u212Aind\":10}", [](Sample& w) { w.Kind = 10; }},
      // "é" folds onto no ASCII letter, so the key is unknown and skipped; the long s and the
      // Kelvin sign stand for their own letter only.
      {"{\"hint\\u00e9\":\"x\",\"h\xC3\xA9nt\":\"y\"}", [](Sample&) {}},
      {"{\"\xC5\xBFint\":\"x\",\"\\u212Aint\":\"y\",\"hin\\u017F\":\"z\"}", [](Sample&) {}},
      // A key with an invalid byte is replaced, not matched.
      {"{\"h\xFFint\":\"x\"}", [](Sample&) {}},
  };
  for (const auto& c : cases) {
    auto sample = readSample(c.text);
    ASSERT_TRUE(sample) << c.text << ": " << sample.error().message;
    Sample expected;
    c.expect(expected);
    EXPECT_PRED2(sameSample, *sample, expected) << c.text;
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
  const auto filled = [] {
    Sample w;
    w.Number = 4;
    w.Part.emplace();
    w.Hint = "kept";
    return w;
  };
  Sample w = filled();
  Sample before = filled();
  ASSERT_TRUE(json::DecodeDocument(" null ", sampleFields(w), UnknownKeys::Refuse));
  EXPECT_PRED2(sameSample, w, before);
  ASSERT_TRUE(json::DecodeDocument(R"({"part":null,"hint":null})", sampleFields(w), UnknownKeys::Refuse));
  before.Part.reset();
  EXPECT_PRED2(sameSample, w, before);
}

TEST(DecodeDocument, RefusesUnknownKeysWhenAsked) {
  Sample s;
  ASSERT_TRUE(json::DecodeDocument(R"({"name":"1","Hint":"m","OWNER":"t"})", sampleFields(s),
                                   UnknownKeys::Refuse));
  EXPECT_EQ(s.Name, "1");
  EXPECT_EQ(s.Hint, "m");
  EXPECT_EQ(s.Owner, "t");

  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"name":"1","not a field":"x"})", "unknown field \"not a field\""},
      {R"({"not a field":{"deep":[1]}})", "unknown field \"not a field\""},
      {R"({"hint\u00e9":"x"})", "unknown field \"hint\xC3\xA9\""},
      {R"({"part":{"inner":{"not a field":1}}})", "unknown field \"part.inner.not a field\""},
      {R"({"name":1})", "cannot read a number into text field \"name\""},
      {R"({"hint":{}})", "cannot read an object into text field \"hint\""},
      {R"({"hint":[]})", "cannot read an array into text field \"hint\""},
      {R"({"hint":true})", "cannot read a boolean into text field \"hint\""},
      {R"(["name"])", "cannot read an array into a record"},
  };
  for (const auto& k : cases) {
    auto decoded = readSample(k.text, UnknownKeys::Refuse);
    ASSERT_FALSE(decoded) << k.text;
    EXPECT_EQ(decoded.error().message, k.message) << k.text;
  }
}

TEST(DecodeDocument, RefusesMalformedDocuments) {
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
      {R"({"hint":"x" "number":1})", "invalid character '\"' after object key:value pair"},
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
      {R"({"number":01})", "invalid character '1' after object key:value pair"},
      {R"({"number":+1})", "invalid character '+' looking for beginning of value"},
      {R"({"number":-})", "invalid character '}' in numeric literal"},
      {R"({"number":.5})", "invalid character '.' looking for beginning of value"},
      {R"({"number":1.})", "invalid character '}' after decimal point in numeric literal"},
      {R"({"number":1e})", "invalid character '}' in exponent of numeric literal"},
      {R"({"number":nul})", "invalid character '}' in literal null"},
      {R"({"number":Null})", "invalid character 'N' looking for beginning of value"},
      {R"({"number":nullx})", "invalid character 'x' after object key:value pair"},
      // Syntax inside skipped values and wrongly typed values is still checked.
      {R"({"not a field":[1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"not a field":[1 2]})", "invalid character '2' after array element"},
      {R"({"not a field":{"a" 1}})", "invalid character '1' after object key"},
      {R"({"not a field":{"a":1,}})", "invalid character '}' looking for beginning of object key string"},
      {R"({"not a field":{1:2}})", "invalid character '1' looking for beginning of object key string"},
      {R"({"not a field":tru})", "invalid character '}' in literal true"},
      {R"({"not a field":[true,False]})", "invalid character 'F' looking for beginning of value"},
      {R"({"not a field":{"a":[}]})", "invalid character '}' looking for beginning of value"},
      {R"({"not a field":[}})", "invalid character '}' looking for beginning of value"},
      {R"({"number":[1,]})", "invalid character ']' looking for beginning of value"},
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
  expectRefused(std::initializer_list<Refusal>{
      {R"({"number":"1"})", "cannot read a string into integer field \"number\""},
      {R"({"number":true})", "cannot read a boolean into integer field \"number\""},
      {R"({"number":{}})", "cannot read an object into integer field \"number\""},
      {R"({"number":[1]})", "cannot read an array into integer field \"number\""},
      {R"({"number":1.0})", "number 1.0 is not an integer, for field \"number\""},
      {R"({"number":1e2})", "number 1e2 is not an integer, for field \"number\""},
      {R"({"part":{"inner":{"wide":1E+0}}})",
       "number 1E+0 is not an integer, for field \"part.inner.wide\""},
      {R"({"part":"x"})", "cannot read a string into section \"part\""},
      {R"({"part":[]})", "cannot read an array into section \"part\""},
      {R"({"part":{"inner":1}})", "cannot read a number into section \"part.inner\""},
      {R"({"part":{"inner":false}})", "cannot read a boolean into section \"part.inner\""},
      {R"({"part":{"inner":{"style":0}}})",
       "cannot read a number into text field \"part.inner.style\""},
      {R"({"secret":["k"]})", "cannot read an array into text field \"secret\""},
  });
}

TEST(DecodeDocument, IntegersFitTheirWidth) {
  const struct {
    const char* field;  // "version", "time" or "threads"
    const char* number;
    std::int64_t expected;  // compared when no message is given
    const char* message;
  } cases[] = {
      {"number", "9223372036854775807", INT64_MAX, nullptr},
      {"number", "-9223372036854775808", INT64_MIN, nullptr},
      {"number", "9223372036854775808", 0, "out of range for signed 64-bit"},
      {"number", "-9223372036854775809", 0, "out of range for signed 64-bit"},
      {"number", "18446744073709551616", 0, "out of range for signed 64-bit"},
      {"number", "123456789012345678901234567890", 0, "out of range for signed 64-bit"},
      {"number", "-0", 0, nullptr},
      {"number", "0", 0, nullptr},
      {"number", "-1", -1, nullptr},
      {"wide", "4294967295", 4294967295, nullptr},
      {"wide", "4294967296", 0, "out of range for unsigned 32-bit"},
      {"wide", "0", 0, nullptr},
      {"wide", "-0", 0, "out of range for unsigned 32-bit"},
      {"wide", "-1", 0, "out of range for unsigned 32-bit"},
      {"narrow", "255", 255, nullptr},
      {"narrow", "256", 0, "out of range for unsigned 8-bit"},
      {"narrow", "1000", 0, "out of range for unsigned 8-bit"},
      {"narrow", "-0", 0, "out of range for unsigned 8-bit"},
      {"narrow", "-1", 0, "out of range for unsigned 8-bit"},
  };
  for (const auto& c : cases) {
    const std::string field = c.field;
    const std::string text =
        field == "number" ? R"({"number":)" + std::string(c.number) + "}"
                           : R"({"part":{"inner":{")" + field + "\":" + c.number + "}}}";
    auto sample = readSample(text);
    if (c.message == nullptr) {
      ASSERT_TRUE(sample) << text << ": " << sample.error().message;
      const std::int64_t got = field == "number" ? sample->Number
                               : field == "wide"   ? std::int64_t{sample->Part->Inner.Wide}
                                                  : std::int64_t{sample->Part->Inner.Narrow};
      EXPECT_EQ(got, c.expected) << text;
    } else {
      ASSERT_FALSE(sample) << text;
      EXPECT_NE(sample.error().message.find(c.message), std::string::npos)
          << text << ": " << sample.error().message;
    }
  }
  auto outOfRange = readSample(R"({"part":{"inner":{"narrow":-0}}})");
  ASSERT_FALSE(outOfRange);
  EXPECT_EQ(outOfRange.error().message,
            "number -0 is out of range for unsigned 8-bit field \"part.inner.narrow\"");
}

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
  for (const auto& c : cases) {
    auto sample = readSample("{\"hint\":" + c.literal + "}");
    ASSERT_TRUE(sample) << c.literal << ": " << sample.error().message;
    EXPECT_EQ(sample->Hint, c.expected) << c.literal;
  }
}

TEST(DecodeDocument, DeepNestingIsSkippedOrRefusedWithoutRecursion) {
  constexpr std::size_t kDepth = 200000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kDepth, '}');

  auto skipped = readSample(R"({"not a field":)" + arrays + R"(,"deep":)" + objects + R"(,"number":2})");
  ASSERT_TRUE(skipped) << skipped.error().message;
  EXPECT_EQ(skipped->Number, 2);

  expectRefused(std::initializer_list<Refusal>{
      {R"({"not a field":)" + std::string(kDepth, '['), "unexpected end of input"},
      {R"({"not a field":)" + std::string(kDepth, '[') + "}", "invalid character '}' looking for beginning of value"},
      {std::string(100000, '['), "unexpected end of input"},
      {std::string(100000, '[') + std::string(100000, ']'), "cannot read an array into a record"},
      {R"({"number":)" + arrays + "}", "cannot read an array into integer field \"number\""},
      {R"({"part":{"inner":{"style":)" + objects + "}}}",
       "cannot read an object into text field \"part.inner.style\""},
  });
}

TEST(DecodeDocument, ReadsLargeValues) {
  // A mebibyte of text, escapes and unknown keys: read in one pass.
  std::string big(1 << 20, 'x');
  auto sample = readSample(R"({"hint":")" + big + R"(","not a field":")" + big + "\"}");
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->Hint, big);

  std::string escaped;
  for (int i = 0; i < (1 << 16); ++i) escaped += "\\u00e9\xFF";
  sample = readSample(R"({"hint":")" + escaped + "\"}");
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->Hint.size(), std::size_t{(1 << 16) * 5});

  std::string repeated = "{";
  for (int i = 0; i < (1 << 15); ++i) repeated += R"("part":{"inner":{"wide":)" + std::to_string(i) + "}},";
  repeated += R"("number":1})";
  sample = readSample(repeated);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->Part->Inner.Wide, std::uint32_t{(1 << 15) - 1});
}

TEST(DecodeValue, ReportsTheBytesItConsumed) {
  const struct {
    std::string text;
    std::size_t consumed;
    std::string_view rest;
  } cases[] = {
      {"{}", 2, ""},
      {"  {\"hint\":\"h\"}  \n", 14, "  \n"},
      {"{}{}", 2, "{}"},
      {"null x", 4, " x"},
      {"nullx", 4, "x"},
      {std::string("\t{ }\0trailing", 13), 4, std::string_view("\0trailing", 9)},
      {"{\"number\":1}\n{\"number\":2}", 12, "\n{\"number\":2}"},
  };
  for (const auto& c : cases) {
    Sample w;
    auto consumed = json::DecodeValue(c.text, sampleFields(w), UnknownKeys::Refuse);
    ASSERT_TRUE(consumed) << c.text << ": " << consumed.error().message;
    EXPECT_EQ(*consumed, c.consumed) << c.text;
    EXPECT_EQ(std::string_view(c.text).substr(*consumed), c.rest) << c.text;
    EXPECT_EQ(json::OnlyWhitespace(c.rest), c.rest.find_first_not_of(" \t\r\n") == std::string_view::npos);
  }
  Sample w;
  auto decoded = json::DecodeValue("{\"hint\":\"h\"} {\"hint\":\"g\"}", sampleFields(w), UnknownKeys::Ignore);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(w.Hint, "h");
  EXPECT_FALSE(json::DecodeValue("   ", sampleFields(w), UnknownKeys::Ignore));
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

// The scan answers before the decoder runs, so it must name every text in which the decoder
// meets the key, however the key is spelt: escaped, in another case, or with a letter that
// folds onto an ASCII one.
TEST(MayHoldKey, NamesEveryTextInWhichTheDecoderMeetsTheKey) {
  const struct {
    std::string text;
    const char* key;  // "kind" or "style"
    bool meets;       // the decoder fills the key's field
    bool may;
  } cases[] = {
      {R"({"kind":1})", "kind", true, true},
      {R"({"KiNd":1})", "kind", true, true},
      {R"({"\u006bind":1})", "kind", true, true},
      {"{\"\xE2\x84\xAA" "ind\":1}", "kind", true, true},
      {"{\"part\":{\"inner\":{\"\xC5\xBF" "TYLE\":\"x\"}}}", "style", true, true},
      {R"({"part":{"inner":{"st\u0079le":"x"}}})", "style", true, true},
      {R"({"number":1,"hint":"h"})", "kind", false, false},
      {R"({"kin":1,"d":1})", "kind", false, false},
      {R"({"hint":"Kind words"})", "kind", false, true},
      {R"({"hint":"a\tb"})", "kind", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto sample = readSample(c.text);
    ASSERT_TRUE(sample) << sample.error().message;
    const bool met = std::string_view(c.key) == "kind"
                         ? sample->Kind != 0
                         : sample->Part && !sample->Part->Inner.Style.empty();
    EXPECT_EQ(met, c.meets);
    EXPECT_EQ(json::MayHoldKey(c.text, c.key), c.may);
  }
}

}  // namespace
