#include "base/wipe.hpp"

namespace base {

void Wipe(void* data, std::size_t size) noexcept {
  // Stores through a volatile pointer are observable behaviour, so they stay.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace base
