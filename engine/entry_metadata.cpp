// entry_metadata.cpp - time records of the archive into engine time, the folder test
// and the normalisation of entry attributes.
#include "engine/entry_metadata.h"

#include "engine/zip_records.h"

namespace tobrix {

// The year range is the one a Windows SYSTEMTIME accepts. The month is checked before it indexes
// kDays, so a zero or oversized month cannot read outside the table.
bool IsValidDateTime(const LocalDateTime& t) noexcept {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1601 || t.year > 30827) return false;
  if (t.month < 1 || t.month > 12 || t.day < 1) return false;
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
  if (t.day > days) return false;
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

EngineTime DosTimeToTime(std::uint32_t v) noexcept {
  LocalDateTime t;
  // Seconds are stored halved: a raw 29 gives 58, while 30 or 31 gives 60 or 62 and fails the
  // check below.
  t.second = static_cast<int>(v & 0x1F) * 2;
  t.minute = static_cast<int>((v >> 5) & 0x3F);
  t.hour = static_cast<int>((v >> 11) & 0x1F);
  t.day = static_cast<int>((v >> 16) & 0x1F);
  t.month = static_cast<int>((v >> 21) & 0x0F);
  // For example, 0x58C56000 unpacks to 2024-06-05 12:00:00.
  t.year = static_cast<int>(v >> 25) + 1980;
  if (!IsValidDateTime(t)) return 0;
  return LocalTimeToTime(t);
}

bool ParseTimeFields(const std::uint8_t* area, std::size_t length, EntryTimes& times) noexcept {
  bool used = false;
  ForEachExtraField(area, length, [&](std::uint16_t tag, const std::uint8_t* field, std::size_t size) {
    // size leaves out the four header bytes that field still points at, so 32 covers the last
    // read, which ends at field + 36.
    if (tag == kTagNtfs && size >= 32) {
      // Only a first attribute of tag 1 and size 24 carries the three times.
      if (ReadLe16(field + 8) == 1 && ReadLe16(field + 10) == 24) {
        times.modification = FileTimeToTime(ReadLe64(field + 12));
        times.access = FileTimeToTime(ReadLe64(field + 20));
        times.creation = FileTimeToTime(ReadLe64(field + 28));
        used = true;
      }
    } else if (tag == kTagExtendedTime && size >= 1) {
      const std::uint8_t flags = field[4];
      std::size_t remaining = size - 1;
      const std::uint8_t* p = field + 5;
      EngineTime* targets[3] = {&times.modification, &times.access, &times.creation};
      // Absent times take no space: flags 5 with size 9 puts modification at field + 5 and
      // creation at field + 9. A time that is flagged but cut off keeps its earlier value.
      for (int bit = 0; bit < 3; ++bit) {
        if ((flags & (1u << bit)) != 0 && remaining >= 4) {
          *targets[bit] = UnixTimeToTime(ReadLe32(p));
          p += 4;
          remaining -= 4;
          used = true;
        }
      }
    }
    return true;
  });
  return used;
}

bool DetectDirectory(std::u16string& name, int host, std::uint64_t size, std::uint32_t& attributes) noexcept {
  bool folder = false;
  if (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) {
    folder = true;
    // Only one separator goes: "a//" becomes "a/", and "/" becomes empty.
    name.pop_back();
  }
  if (HostHasDosAttributes(host)) {
    if (!folder && (attributes & kAttrFolder) != 0) {
      if (size != 0) {
        attributes &= ~kAttrFolder;  // a file that claims to be a folder is a file
      } else {
        folder = true;
      }
    }
    attributes &= 0xFF;
  } else {
    // The stored value is replaced whole, so a caller needing its other bits must take them first.
    attributes = folder ? kAttrFolder : kAttrArchive;
  }
  // A trailing separator sets the folder bit even where the DOS attributes lacked it.
  if (folder) attributes |= kAttrFolder;
  return folder;
}

}  // namespace tobrix
