// system_random_posix.cpp - random numbers from getrandom, /dev/urandom as a fallback.
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "support/system_random.h"

namespace tobrix {

// Three sources are tried in turn: getrandom, then /dev/urandom, then a mix of the clock and the
// process id. The caller's errno is put back at the end, whichever source answered.
std::uint32_t SystemRandom32() noexcept {
  const int saved = errno;
  std::uint32_t value = 0;
  ssize_t got;
  do {
    got = getrandom(&value, sizeof value, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof value)) {
    got = 0;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      got = ::read(fd, &value, sizeof value);
      ::close(fd);
    }
    if (got != static_cast<ssize_t>(sizeof value)) {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      // Nanoseconds stay below 2^30; the multiplication spreads their changes into the high bits
      // as well.
      value = static_cast<std::uint32_t>(ts.tv_nsec) * 2654435761u ^ static_cast<std::uint32_t>(ts.tv_sec) ^
              (static_cast<std::uint32_t>(getpid()) << 16);
    }
  }
  errno = saved;
  return value;
}

}  // namespace tobrix
