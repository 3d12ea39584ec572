// entry_metadata.h - the engine's time value, the conversion of DOS, NTFS and Unix time
// records into it, and the folder test with the normalisation of entry attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/file_system.h"

namespace tobrix {

// Engine time: nanoseconds since 1601-01-01 00:00:00 UTC; 0 means no time.
using EngineTime = std::uint64_t;

struct EntryTimes {
  EngineTime modification = 0;
  EngineTime access = 0;
  EngineTime creation = 0;
};

// A folder met during a run; its times are applied when the run ends.
struct DirectoryTimes {
  std::u16string name;
  EntryTimes times;
};

// A broken-down local date and time.
struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// True when the fields name a real calendar date and time of day (month 1..12, the
// day within the month, hour < 24, minute < 60, second < 60).
[[nodiscard]] bool IsValidDateTime(const LocalDateTime& t) noexcept;

// The UTC engine time of a local date and time, converted with the time-zone rules in
// force on that date (daylight saving included); 0 when the fields are not valid.
[[nodiscard]] EngineTime LocalTimeToTime(const LocalDateTime& t) noexcept;

// DOS date (high half) and time (low half), local time, to engine time; 0 when invalid.
[[nodiscard]] EngineTime DosTimeToTime(std::uint32_t dosDateTime) noexcept;

// Platform FILETIME (100-ns units since 1601) to engine time.
[[nodiscard]] constexpr EngineTime FileTimeToTime(std::uint64_t fileTime) noexcept { return fileTime * 100u; }

// Unsigned seconds since 1970-01-01 UTC to engine time (modulo 2^64; reaches 2106).
[[nodiscard]] constexpr EngineTime UnixTimeToTime(std::uint32_t seconds) noexcept {
  return static_cast<std::uint64_t>(seconds) * 1000000000u + 11644473600000000000u;
}

// Applies the NTFS (0x000A) and extended-timestamp (0x5455) fields of an extra area to
// times, in the order they appear. Returns whether a time field was used.
bool ParseTimeFields(const std::uint8_t* area, std::size_t length, EntryTimes& times) noexcept;

// True for the hosts whose external attributes carry DOS attribute bits.
[[nodiscard]] constexpr bool HostHasDosAttributes(int host) noexcept {
  return host == 0 || host == 6 || host == 10 || host == 11 || host == 14;
}

// Whether the entry is a folder: a trailing "\" or "/" (removed from name), or for a
// DOS-attribute host the folder bit on an empty entry. Normalises attributes to the low
// byte of DOS bits (other hosts: 0x10 folder, 0x20 file).
bool DetectDirectory(std::u16string& name, int host, std::uint64_t size, std::uint32_t& attributes) noexcept;

// Makes an extracted file runnable where the system marks programs by permission bits:
// executeBits are the execute bits (0111 mask) of the mode a Unix host stored; each is
// added where the file's matching read bit is set, so the user's umask still decides.
// Nothing else of the stored mode is applied. Does nothing on Windows, where the
// extension makes a program. Failures are ignored.
void ApplyProgramBits(std::u16string_view name, std::uint32_t executeBits) noexcept;

}  // namespace tobrix
