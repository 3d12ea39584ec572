// entry_metadata_posix.cpp - local time to UTC with the time-zone rules of the date
// (POSIX: mktime with the TZ database deciding daylight saving), and the execute bits of
// Unix-made programs.
#include <sys/stat.h>

#include <ctime>

#include "engine/entry_metadata.h"
#include "support/native_path_posix.h"

namespace tobrix {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long long DaysFromCivil(int year, int month, int day) noexcept {
  const long long y = month <= 2 ? year - 1 : year;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The zone's offset from UTC (seconds east) at a moment; false when unknown.
bool OffsetAt(long long seconds, long& offset) noexcept {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return false;
  offset = local.tm_gmtoff;
  return true;
}

}  // namespace

EngineTime LocalTimeToTime(const LocalDateTime& t) noexcept {
  if (!IsValidDateTime(t)) return 0;
  // The fields read as if they were UTC; the zone's offset then gives the moment.
  const long long asUtc = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
  long long utc = 0;
  long before = 0;
  long after = 0;
  if (OffsetAt(asUtc - 86400, before) && OffsetAt(asUtc + 86400, after) && before == after) {
    // The same offset a day either side: no change of offset near this time, so the
    // local time names exactly one moment. This avoids mktime, which asks the system
    // about the zone file on every call.
    utc = asUtc - before;
  } else {
    // Near a change of offset: mktime decides, with the zone rules of that date.
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // let the zone rules of that date decide
    const std::time_t result = std::mktime(&tm);
    if (result == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return 0;
    utc = static_cast<long long>(result);
  }
  const long long seconds1601 = utc + 11644473600LL;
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
