// The sandbox switched off (SANDBOX=OFF: sanitizer, Valgrind and fuzz builds) or not
// available on this system: the process runs unconfined.
#include "sandbox/sandbox.hpp"

namespace sandbox {

base::Result<void> Confine() { return {}; }

}  // namespace sandbox
