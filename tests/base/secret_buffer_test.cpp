#include "base/secret_buffer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SecretBuffer, GrowsAndShrinksKeepingContent) {
  base::SecretBuffer buffer;
  for (int i = 0; i < 200; ++i) buffer.push_back(static_cast<std::uint8_t>(i));
  ASSERT_EQ(buffer.size(), 200u);
  EXPECT_EQ(buffer.data()[199], 199);
  buffer.pop_back();
  EXPECT_EQ(buffer.size(), 199u);
  buffer.resize(2);
  EXPECT_EQ(buffer.view(), std::string_view("\x00\x01", 2));
  buffer.resize(4);
  EXPECT_EQ(buffer.view(), std::string_view("\x00\x01\x00\x00", 4));
  base::SecretBuffer empty;
  empty.pop_back();
  EXPECT_TRUE(empty.empty());
}

TEST(SecretBuffer, WipesRemovedBytesInPlace) {
  base::SecretBuffer buffer(std::vector<std::uint8_t>{1, 2, 3, 4});
  const std::uint8_t* storage = buffer.data();
  buffer.resize(1);
  // The storage is still owned by the buffer, so reading past the size is defined here.
  EXPECT_EQ(storage[1], 0);
  EXPECT_EQ(storage[3], 0);
  buffer.pop_back();
  EXPECT_EQ(storage[0], 0);
}

TEST(SecretBuffer, MoveLeavesSourceEmpty) {
  base::SecretBuffer a(std::vector<std::uint8_t>{9, 8, 7});
  base::SecretBuffer b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the state after a move is the point
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.size(), 3u);
  base::SecretBuffer c;
  c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.data()[0], 9);
}

}  // namespace
