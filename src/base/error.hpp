// Errors are values: one message text, returned through std::expected.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace base
