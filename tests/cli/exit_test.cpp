// The last step before a program's status: no exception escapes it.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "cli/exit.hpp"

namespace {

TEST(StatusWithoutExceptions, AnEscapingExceptionIsOneLineAndFailure) {
  const struct {
    const char* name;
    // The throwing rows spell out an int return type; without it the lambda would return void and
    // not fit this field.
    std::function<int()> run;
    int status;
    std::string stderrText;
  } cases[] = {
      {"a status", [] { return cli::kExitUsage; }, cli::kExitUsage, ""},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, cli::kExitFailed,
       "out of memory\n"},
      {"anything else", []() -> int { throw std::runtime_error("key 00ff"); }, cli::kExitFailed,
       "internal error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const int status = cli::StatusWithoutExceptions(c.run);
    // Reading the capture also ends it, so this comes before the status check. The runtime_error's
    // own text must not appear, as it could carry key material.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
