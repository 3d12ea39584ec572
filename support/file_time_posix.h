// file_time_posix.h - the platform's 100-ns file times (counted from 1601-01-01 UTC) and the
// timespec values of POSIX system calls, in both directions (POSIX build only).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace tobrix {

inline constexpr std::uint64_t kUnixEpochIn100ns = 116444736000000000ull;

// A timespec as a file time; 0 for a moment before 1601.
[[nodiscard]] inline std::uint64_t ToFileTime(const struct timespec& t) noexcept {
  if (t.tv_sec < -11644473600LL) return 0;
  return static_cast<std::uint64_t>(t.tv_sec + 11644473600LL) * 10000000ull +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

// A file time as a timespec for utimensat/futimens; 0 leaves that time unchanged (UTIME_OMIT).
[[nodiscard]] inline struct timespec FromFileTime(std::uint64_t ft) noexcept {
  struct timespec t {};
  if (ft == 0) {
    t.tv_nsec = UTIME_OMIT;
    return t;
  }
  const std::int64_t unix100 = static_cast<std::int64_t>(ft - kUnixEpochIn100ns);
  std::int64_t sec = unix100 / 10000000;
  std::int64_t rest = unix100 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --sec;
  }
  t.tv_sec = static_cast<time_t>(sec);
  t.tv_nsec = static_cast<long>(rest * 100);
  return t;
}

}  // namespace tobrix
