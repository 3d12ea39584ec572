// zip_records.cpp - parsing of the ZIP end records, headers and extra fields.
#include "engine/zip_records.h"

#include <cstring>

namespace tobrix {

// Decodes ZIP end records, file headers and extra fields from raw little-endian bytes into the
// structs of the header. The fixed-record parsers test neither signature nor length, so a caller
// must have read the whole record first. Values of 0xFFFF and 0xFFFFFFFF pass through unchanged as
// escapes; MergeZip64EndRecord and ParseZip64Field later put the wide values in their place. The
// extra-field parsers share the walk of ForEachExtraField, and what their visitor returns decides
// whether it goes on.
EndOfCentralDirectory ParseEndRecord(const std::uint8_t* r) noexcept {
  EndOfCentralDirectory e;
  e.thisDisk = ReadLe16(r + 4);
  e.directoryDisk = ReadLe16(r + 6);
  e.entriesOnDisk = ReadLe16(r + 8);
  e.totalEntries = ReadLe16(r + 10);
  e.directorySize = ReadLe32(r + 12);
  e.directoryOffset = ReadLe32(r + 16);
  e.commentLength = ReadLe16(r + 20);
  return e;
}

bool MergeZip64EndRecord(const std::uint8_t* r, EndOfCentralDirectory& e) noexcept {
  // Disk numbers take 32 bits in this record but are cut to the 16 bits that e keeps.
  const auto thisDisk = static_cast<std::uint16_t>(ReadLe32(r + 16));
  const auto directoryDisk = static_cast<std::uint16_t>(ReadLe32(r + 20));
  const std::uint64_t onDisk = ReadLe64(r + 24);
  const std::uint64_t total = ReadLe64(r + 32);
  const std::uint64_t size = ReadLe64(r + 40);
  const std::uint64_t offset = ReadLe64(r + 48);
  // An escaped end value accepts whatever the ZIP64 record says: 0xFFFF entries agree with 70000,
  // while 12 entries agree only with 12.
  auto agrees16 = [](std::uint64_t endValue, std::uint64_t value) {
    return endValue == kEscape16 || endValue == value;
  };
  auto agrees32 = [](std::uint64_t endValue, std::uint64_t value) {
    return endValue == kEscape32 || endValue == value;
  };
  // All six comparisons come before the first assignment; merging field by field would leave e
  // half changed on a mismatch.
  if (!agrees16(e.thisDisk, thisDisk) || !agrees16(e.directoryDisk, directoryDisk) ||
      !agrees16(e.entriesOnDisk, onDisk) || !agrees16(e.totalEntries, total) ||
      !agrees32(e.directorySize, size) || !agrees32(e.directoryOffset, offset)) {
    return false;
  }
  if (e.thisDisk == kEscape16) e.thisDisk = thisDisk;
  if (e.directoryDisk == kEscape16) e.directoryDisk = directoryDisk;
  if (e.entriesOnDisk == kEscape16) e.entriesOnDisk = onDisk;
  if (e.totalEntries == kEscape16) e.totalEntries = total;
  if (e.directorySize == kEscape32) e.directorySize = size;
  if (e.directoryOffset == kEscape32) e.directoryOffset = offset;
  return true;
}

// Offsets count from b, so each is 4 less than in the record: the compressed size at b + 16 stands
// at record offset 20. Sizes, offset and disk number are widened without translating their
// escapes, which ParseZip64Field needs to see.
CentralFileHeader ParseCentralHeader(const std::uint8_t* b) noexcept {
  // b is offset 4 of the record.
  CentralFileHeader h;
  h.versionMadeBy = b[0];
  h.hostMadeBy = b[1];
  h.versionNeeded = b[2];
  h.hostNeeded = b[3];
  h.flags = ReadLe16(b + 4);
  h.method = ReadLe16(b + 6);
  h.dosTime = ReadLe16(b + 8);
  h.dosDate = ReadLe16(b + 10);
  h.crc32 = ReadLe32(b + 12);
  h.compressedSize = ReadLe32(b + 16);
  h.uncompressedSize = ReadLe32(b + 20);
  h.nameLength = ReadLe16(b + 24);
  h.extraLength = ReadLe16(b + 26);
  h.commentLength = ReadLe16(b + 28);
  h.diskStart = ReadLe16(b + 30);
  // The two bytes at b + 32 are skipped.
  h.externalAttributes = ReadLe32(b + 34);
  h.localHeaderOffset = ReadLe32(b + 38);
  return h;
}

// Starts at b + 2 because the version field in front is not kept; the last read ends at b + 26,
// which is kLocalHeaderRest.
LocalFileHeader ParseLocalHeader(const std::uint8_t* b) noexcept {
  // b is offset 4 of the record.
  LocalFileHeader h;
  h.flags = ReadLe16(b + 2);
  h.method = ReadLe16(b + 4);
  h.dosTime = ReadLe16(b + 6);
  h.dosDate = ReadLe16(b + 8);
  h.crc32 = ReadLe32(b + 10);
  h.compressedSize = ReadLe32(b + 14);
  h.uncompressedSize = ReadLe32(b + 18);
  h.nameLength = ReadLe16(b + 22);
  h.extraLength = ReadLe16(b + 24);
  return h;
}

bool HasExtraField(const std::uint8_t* area, std::size_t length, std::uint16_t tag) noexcept {
  bool found = false;
  ForEachExtraField(area, length, [&](std::uint16_t t, const std::uint8_t*, std::size_t) {
    if (t == tag) found = true;
    // Ends the walk at the first match. A null area or one under 4 bytes never gets here and
    // yields false.
    return !found;
  });
  return found;
}

// The caller must load v with the header's values first, since the escapes in v decide which
// values are read and where each one lies.
int ParseZip64Field(const std::uint8_t* area, std::size_t length, bool local, Zip64Values& v,
                    bool& zip64Archive) noexcept {
  int result = 0;
  std::size_t fieldStart = 0;
  ForEachExtraField(area, length, [&](std::uint16_t tag, const std::uint8_t* field, std::size_t) {
    if (tag != kTagZip64) return true;
    // Set before any value is read, so a field that replaces nothing still marks the archive.
    zip64Archive = true;
    fieldStart = static_cast<std::size_t>(field - area);
    // Values are read in a fixed order, only those whose header field is escaped; the
    // bounds test is against the whole remaining area, as the field's own size may lie.
    std::size_t pos = 4;
    auto take = [&](std::size_t width, auto& target) {
      // With length 12 and a field at 0, the first 8-byte value fits (0 + 4 + 8 = 12); a second
      // would end at 20, giving result 2 while the first stays stored.
      if (fieldStart + pos + width > length) {
        result = 2;
        return false;
      }
      target = width == 8 ? ReadLe64(field + pos) : ReadLe32(field + pos);
      pos += width;
      return true;
    };
    // A value that is not escaped takes up no bytes: if only the offset is escaped, it is read
    // right after the 4-byte head.
    if (v.uncompressedSize == kEscape32 && !take(8, v.uncompressedSize)) return false;
    if (v.compressedSize == kEscape32 && !take(8, v.compressedSize)) return false;
    if (!local) {
      if (v.localHeaderOffset == kEscape32 && !take(8, v.localHeaderOffset)) return false;
      if (v.diskStart == kEscape16) {
        std::uint64_t disk = 0;
        if (!take(4, disk)) return false;
        v.diskStart = static_cast<std::uint16_t>(disk);
      }
    }
    // Later ZIP64 fields are visited too, but they fill only values still equal to their escape.
    return true;
  });
  return result;
}

bool ParseUnicodePathField(const std::uint8_t* area, std::size_t length, std::uint32_t rawNameCrc,
                           std::uint8_t* out, std::size_t capacity) noexcept {
  bool found = false;
  ForEachExtraField(area, length, [&](std::uint16_t tag, const std::uint8_t* field, std::size_t size) {
    // The size test must come first, as it keeps the version and CRC reads inside the field. Those
    // take 5 data bytes, so a field of exactly 5 has no name and is passed over. A different CRC
    // means the field was made for another raw name.
    if (tag != kTagUnicodePath || size <= 5 || field[4] != 1 || ReadLe32(field + 5) != rawNameCrc) return true;
    if (capacity > 0) {
      std::size_t n = size - 5;
      // Leaves room for the NUL: capacity 4 and a 10-byte name copy 3 bytes. With capacity 0
      // nothing is written, yet the field still counts as found.
      if (n > capacity - 1) n = capacity - 1;
      std::memcpy(out, field + 9, n);
      out[n] = 0;
    }
    found = true;
    return false;
  });
  return found;
}

bool ParseAesField(const std::uint8_t* area, std::size_t length, std::uint16_t& method, AesFieldInfo& aes) noexcept {
  aes.isAes = false;
  // Leaves ae1 and strength as they were, so they mean something only while isAes is true.
  if (method != kMethodAes) return false;
  ForEachExtraField(area, length, [&](std::uint16_t tag, const std::uint8_t* field, std::size_t size) {
    // More than 6 data bytes guarantees that field[10], the last byte read below, belongs to the
    // field.
    if (tag != kTagAes || size <= 6 || ReadLe16(field + 6) != 0x4541) return true;
    const int strength = field[8];
    if (strength < 1 || strength > 3) return true;
    aes.ae1 = ReadLe16(field + 4) == 1;
    aes.strength = strength;
    method = ReadLe16(field + 9);
    aes.isAes = true;
    // Going on lets a later valid AES field overwrite an earlier one; method was tested before the
    // walk, so replacing it does not end the walk.
    return true;
  });
  return aes.isAes;
}

}  // namespace tobrix
