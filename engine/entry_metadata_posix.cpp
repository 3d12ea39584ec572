// entry_metadata_posix.cpp - local time to UTC with the time-zone rules of the date
// (POSIX: mktime with the TZ database deciding daylight saving), and the execute bits of
// Unix-made programs.
#include <sys/stat.h>

#include <ctime>

#include "engine/entry_metadata.h"
#include "support/native_path_posix.h"

namespace tobrix {

EngineTime LocalTimeToTime(const LocalDateTime& t) noexcept {
  if (!IsValidDateTime(t)) return 0;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;  // let the zone rules of that date decide
  const std::time_t utc = std::mktime(&tm);
  if (utc == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return 0;
  const long long seconds1601 = static_cast<long long>(utc) + 11644473600LL;
  if (seconds1601 < 0) return 0;
  return static_cast<EngineTime>(seconds1601) * 1000000000u;
}

void ApplyProgramBits(std::u16string_view name, std::uint32_t executeBits) noexcept {
  try {
    const std::string path = ToNativePath(name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const mode_t readable = st.st_mode & 0444;
    const mode_t wanted = static_cast<mode_t>(executeBits & 0111) & (readable >> 2);
    if ((st.st_mode & wanted) != wanted) chmod(path.c_str(), (st.st_mode & 07777) | wanted);
  } catch (...) {
    // An allocation failure here only leaves the file without its execute bits.
  }
}

}  // namespace tobrix
