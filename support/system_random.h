// system_random.h - unpredictable numbers from the operating system, for the names of
// files that another user of a shared folder must not be able to guess and plant first.
#pragma once

#include <cstdint>

namespace tobrix {

// 32 bits from the system's random source (getrandom or /dev/urandom; RtlGenRandom).
// Should the source be unavailable, the clock and the process id are mixed instead:
// callers create their files exclusively, so a guessed name can only make them fail.
[[nodiscard]] std::uint32_t SystemRandom32() noexcept;

}  // namespace tobrix
