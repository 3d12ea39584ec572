// entry_metadata_win32.cpp - local time to UTC with the time-zone rules of the date
// (Windows: TzSpecificLocalTimeToSystemTime with the current time zone).
#include <windows.h>

#include "engine/entry_metadata.h"

namespace tobrix {

EngineTime LocalTimeToTime(const LocalDateTime& t) noexcept {
  if (!IsValidDateTime(t)) return 0;
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(t.year);
  local.wMonth = static_cast<WORD>(t.month);
  local.wDay = static_cast<WORD>(t.day);
  local.wHour = static_cast<WORD>(t.hour);
  local.wMinute = static_cast<WORD>(t.minute);
  local.wSecond = static_cast<WORD>(t.second);
  FILETIME check;
  if (!SystemTimeToFileTime(&local, &check)) return 0;
  SYSTEMTIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) return 0;
  FILETIME ft;
  if (!SystemTimeToFileTime(&utc, &ft)) return 0;
  const std::uint64_t value = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return FileTimeToTime(value);
}

void ApplyProgramBits(std::u16string_view, std::uint32_t) noexcept {}

}  // namespace tobrix
