// The pseudo-terminal driver itself: a wait ends as soon as the output cannot become what it
// waits for, and says what it wanted and what the terminal showed.
#include "pty_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(PtySession, AWaitEndsAtTheFirstOutputThatDiffers) {
  const std::string wanted = "Local wallet passphrase: ";
  const struct {
    const char* name;
    const char* script;  // for /bin/sh -c, writing to the terminal (standard error)
    const char* why;     // in the failure; nullptr: the wait succeeds
  } cases[] = {
      {"another prompt, then a wait for input", "printf 'Other prompt: '; exec sleep 60",
       "settled on other text"},
      {"a line in two pieces, then the prompt",
       "printf 'KELV'; sleep 0.3; printf 'ARO notice\\n%s' 'Local wallet passphrase: '; exec sleep 60",
       nullptr},
      {"the prompt in two pieces", "printf 'Local wal'; sleep 0.3; printf 'let passphrase: '; exec sleep 60",
       nullptr},
      {"the program ends", "printf 'done\\n'", "the program has ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::PtySession session;
    ASSERT_TRUE(session.Start({"/bin/sh", "-c", std::string("exec >&2; ") + c.script}))
        << session.Failure();
    // Far longer than any case takes: only a wait that misses what it sees reaches it.
    const bool shown = session.WaitForOutput(wanted, std::chrono::seconds{120});
    if (c.why == nullptr) {
      EXPECT_TRUE(shown) << session.Failure();
      continue;
    }
    ASSERT_FALSE(shown);
    EXPECT_NE(session.Failure().find(c.why), std::string::npos) << session.Failure();
    EXPECT_NE(session.Failure().find("\"" + wanted + "\""), std::string::npos) << session.Failure();
    EXPECT_NE(session.Failure().find(session.Output()), std::string::npos) << session.Failure();
  }
}

}  // namespace
