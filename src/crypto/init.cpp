#include "crypto/init.hpp"

#include <gcrypt.h>
#include <sodium.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crypto/wiping_allocator.hpp"

namespace crypto {
namespace {

// Ends the process with libgcrypt's reason as one line on standard error. libgcrypt would
// otherwise abort, and with the log handler below its text would be lost.
[[noreturn]] void dieWith(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  text = "libgcrypt: " + text + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// libgcrypt's informational log lines (such as notes while it gathers entropy on some
// systems) would land on standard error, which carries only the program's texts; failures
// reach the program as error codes anyway. A fatal line or a bug report is the exception:
// libgcrypt aborts right after it, so it ends the run here, in words.
void onLogLine(void*, int level, const char* format, va_list args) {
  if (level != GCRY_LOG_FATAL && level != GCRY_LOG_BUG) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  dieWith(line);
}

void onFatalError(void*, int, const char* text) {
  dieWith(text != nullptr ? text : "fatal error");
}

}  // namespace

base::Result<void> InitCipher() {
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return {};
  InstallWipingAllocator();  // before anything else, so every secure block libgcrypt holds is ours
  gcry_set_log_handler(onLogLine, nullptr);
  gcry_set_fatalerror_handler(onFatalError, nullptr);
  // Random bytes come from libsodium: libgcrypt's own generator, whose pool its default
  // type would set up now, serves nothing here. In FIPS mode libgcrypt picks its DRBG anyway.
  gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_SYSTEM);
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    return base::Fail("libgcrypt is older than " GCRYPT_VERSION);
  }
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return {};
}

base::Result<void> InitSodium() {
  // libsodium picks its BLAKE2b code for this processor and makes sure its random source
  // works (getrandom, or /dev/urandom where the kernel has none): both before the sandbox.
  if (sodium_init() < 0) return base::Fail("libsodium cannot start");
  return {};
}

base::Result<void> InitLibrary() {
  if (auto ready = InitSodium(); !ready) return ready;
  return InitCipher();
}

}  // namespace crypto
