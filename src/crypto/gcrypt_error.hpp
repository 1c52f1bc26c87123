// libgcrypt's error codes as this project's error values, for the crypto module's own files.
#pragma once

#include <gcrypt.h>

#include <string>

#include "base/error.hpp"

namespace crypto {

// "<what>: <libgcrypt's reason>".
inline base::Error GcryptError(const char* what, gcry_error_t error) {
  return base::Error{std::string(what) + ": " + gcry_strerror(error)};
}

}  // namespace crypto
