// The JSON reader's own record for its tests and its fuzzer, with a field of every kind it
// fills: integers of three widths, text, secret text, a nested section and an optional one.
// Its unknown key, "not a field", is no record's: record keys are identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_buffer.hpp"
#include "json/record.hpp"

namespace test_support {

struct Inner {
  std::uint32_t Wide = 0;
  std::uint32_t Other = 0;
  std::uint8_t Narrow = 0;
  std::string Style;
  bool operator==(const Inner&) const = default;
};

struct Part {
  std::string First, Second;
  struct Inner Inner;
  std::string Third, Fourth;
  bool operator==(const Part&) const = default;
};

struct Sample {
  std::int64_t Number = 0;
  std::int64_t Kind = 0;
  std::optional<struct Part> Part;
  base::SecretBuffer Secret;
  std::string Name, Owner, Hint;
};

inline json::Fields innerFields(Inner& i) {
  return {{"wide", &i.Wide}, {"other", &i.Other}, {"narrow", &i.Narrow}, {"style", &i.Style}};
}

inline json::Fields partFields(Part& p) {
  return {{"first", &p.First},
          {"second", &p.Second},
          {"inner", json::Nested(p.Inner, innerFields)},
          {"third", &p.Third},
          {"fourth", &p.Fourth}};
}

inline json::Fields sampleFields(Sample& s) {
  using json::Presence;
  return {{"number", &s.Number},
          {"kind", &s.Kind},
          {"part", json::Optional(s.Part, partFields), Presence::OmitWhenEmpty},
          {"secret", &s.Secret, Presence::OmitWhenEmpty},
          {"name", &s.Name},
          {"owner", &s.Owner},
          {"hint", &s.Hint, Presence::OmitWhenEmpty}};
}

inline bool sameSample(const Sample& a, const Sample& b) {
  return a.Number == b.Number && a.Kind == b.Kind && a.Part == b.Part &&
         a.Secret.view() == b.Secret.view() && a.Name == b.Name && a.Owner == b.Owner &&
         a.Hint == b.Hint;
}

}  // namespace test_support
