#include "crypto/init.hpp"

#include <gcrypt.h>

#include <cstdarg>

namespace crypto {
namespace {

// libgcrypt's own log lines (such as notes while it gathers entropy on some systems) would
// land on standard error, which carries only the program's texts; failures reach the
// program as error codes anyway.
void dropLogLine(void*, int, const char*, va_list) {}

// Room for the few keys a run holds; libgcrypt rounds up to whole pages.
constexpr int kSecureMemoryBytes = 32 * 1024;

}  // namespace

base::Result<void> InitLibrary() {
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return {};
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    return base::Fail("libgcrypt is older than " GCRYPT_VERSION);
  }
  // Standard error carries only the program's own texts: where the system refuses to lock
  // the pool in memory, libgcrypt goes on without a warning line.
  gcry_set_log_handler(dropLogLine, nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
  gcry_control(GCRYCTL_INIT_SECMEM, kSecureMemoryBytes, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return {};
}

}  // namespace crypto
