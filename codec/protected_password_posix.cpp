// protected_password_posix.cpp - POSIX has no memory-protection service: the store uses
// the process-bound fallback, keyed by the process id.
#include "codec/protected_password.h"

#include <unistd.h>

namespace tobrix {

const MemoryProtectionCalls& PlatformMemoryProtection() noexcept {
  static constexpr MemoryProtectionCalls kNone{};
  return kNone;
}

std::uint32_t ProtectionProcessId() noexcept { return static_cast<std::uint32_t>(getpid()); }

}  // namespace tobrix
