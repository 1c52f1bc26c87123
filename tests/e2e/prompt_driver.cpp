// Runs the passphrase prompt once for the pseudo-terminal tests: prints the typed bytes in
// hex on standard output, or the error on standard error with exit status 1.
#include <string>

#include "base/hex.hpp"
#include "cli/output.hpp"
#include "cli/prompt.hpp"

int main() {
  const base::Result<base::SecretBuffer> passphrase = cli::ReadPassphrase();
  if (!passphrase) {
    cli::WriteStderr(passphrase.error().message + "\n");
    return 1;
  }
  return cli::WriteStdout(base::EncodeHex(passphrase->bytes()) + "\n") ? 0 : 1;
}
