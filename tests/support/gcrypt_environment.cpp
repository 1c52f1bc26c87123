// Initialises the crypto libraries (libsodium, libgcrypt) once for a test executable, as each
// program's main does.
#include <gtest/gtest.h>

#include "crypto/init.hpp"

namespace {

class GcryptEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(crypto::InitLibrary()); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GcryptEnvironment);

}  // namespace
