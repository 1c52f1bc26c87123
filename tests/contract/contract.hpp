// A program's contract table: each fixed text or limit, written out, beside the constant
// that holds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace contract {

struct Text {
  const char* name;
  std::string_view constant;
  std::string_view contract;
};

struct Limit {
  const char* name;
  std::uint64_t constant;
  std::uint64_t contract;
};

inline void Expect(std::span<const Text> texts, std::span<const Limit> limits) {
  for (const Text& t : texts) EXPECT_EQ(t.constant, t.contract) << t.name;
  for (const Limit& l : limits) EXPECT_EQ(l.constant, l.contract) << l.name;
}

}  // namespace contract
