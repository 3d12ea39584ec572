// system_random_win32.cpp - random numbers from RtlGenRandom (advapi32).
#include <windows.h>
#include <ntsecapi.h>

#include "support/system_random.h"

namespace tobrix {

// The system generator fills the value, and if it fails, the performance counter and the process
// id are mixed instead. The caller's last-error code is restored on both paths.
std::uint32_t SystemRandom32() noexcept {
  const DWORD saved = GetLastError();
  std::uint32_t value = 0;
  if (!RtlGenRandom(&value, sizeof value)) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    value = static_cast<std::uint32_t>(counter.QuadPart) * 2654435761u ^
            static_cast<std::uint32_t>(counter.QuadPart >> 32) ^ (GetCurrentProcessId() << 16);
  }
  SetLastError(saved);
  return value;
}

}  // namespace tobrix
