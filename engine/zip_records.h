// zip_records.h - the ZIP records the engine reads (end records, central and local
// headers), their fields, and the parsers of the extra fields it understands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix {

[[nodiscard]] inline std::uint16_t ReadLe16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] inline std::uint32_t ReadLe32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
[[nodiscard]] inline std::uint64_t ReadLe64(const std::uint8_t* p) noexcept {
  return static_cast<std::uint64_t>(ReadLe32(p)) | (static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32);
}

// Record-type bytes following "PK".
enum RecordType : int {
  kCentralHeaderType = 0x0201,
  kLocalHeaderType = 0x0403,
  kEndRecordType = 0x0605,
  kZip64EndRecordType = 0x0606,
};

// True when p holds "P" "K" and the two type bytes of the record (compared byte by byte).
[[nodiscard]] inline bool HasSignature(const std::uint8_t* p, int type) noexcept {
  return p[0] == 0x50 && p[1] == 0x4B && p[2] == (type & 0xFF) && p[3] == ((type >> 8) & 0xFF);
}

inline constexpr std::uint32_t kEscape32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t kEscape16 = 0xFFFFu;

inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64EndRecordRead = 60;
inline constexpr std::size_t kCentralHeaderRest = 42;  // after the signature
inline constexpr std::size_t kLocalHeaderRest = 26;    // after the signature

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

inline constexpr std::uint16_t kTagZip64 = 0x0001;
inline constexpr std::uint16_t kTagNtfs = 0x000A;
inline constexpr std::uint16_t kTagStrongEncryption = 0x0017;
inline constexpr std::uint16_t kTagExtendedTime = 0x5455;
inline constexpr std::uint16_t kTagUnicodePath = 0x7075;
inline constexpr std::uint16_t kTagAes = 0x9901;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodDeflate64 = 9;
inline constexpr std::uint16_t kMethodAes = 99;

// End of central directory, with the counts, size and offset widened so that the
// ZIP64 record can replace them.
struct EndOfCentralDirectory {
  std::uint16_t thisDisk = 0;
  std::uint16_t directoryDisk = 0;
  std::uint64_t entriesOnDisk = 0;
  std::uint64_t totalEntries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
  std::uint16_t commentLength = 0;
};

// Reads the 22 bytes of an end record (signature included).
[[nodiscard]] EndOfCentralDirectory ParseEndRecord(const std::uint8_t* record) noexcept;

// Merges the 60 bytes read at a ZIP64 end record into end. Returns false, changing
// nothing, when a value the end record does not escape differs from the ZIP64 value.
[[nodiscard]] bool MergeZip64EndRecord(const std::uint8_t* record, EndOfCentralDirectory& end) noexcept;

struct CentralFileHeader {
  std::uint8_t versionMadeBy = 0;
  std::uint8_t hostMadeBy = 0;
  std::uint8_t versionNeeded = 0;
  std::uint8_t hostNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint32_t diskStart = 0;
  std::uint32_t externalAttributes = 0;
  std::uint64_t localHeaderOffset = 0;
};

// Reads the 42 bytes that follow a central header's signature.
[[nodiscard]] CentralFileHeader ParseCentralHeader(const std::uint8_t* rest) noexcept;

struct LocalFileHeader {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
};

// Reads the 26 bytes that follow a local header's signature.
[[nodiscard]] LocalFileHeader ParseLocalHeader(const std::uint8_t* rest) noexcept;

// Calls visit(tag, field, size) for each well-formed field of an extra area, where
// field points at the 4-byte field head and size is the data size. Stops at a field
// whose size runs past the area; visit returning false stops the walk too.
template <typename Visit>
void ForEachExtraField(const std::uint8_t* area, std::size_t length, Visit&& visit) {
  if (area == nullptr) return;
  std::size_t pos = 0;
  while (length - pos >= 4) {
    std::uint16_t tag = ReadLe16(area + pos);
    std::size_t size = ReadLe16(area + pos + 2);
    if (size > length - pos - 4) return;
    if (!visit(tag, area + pos, size)) return;
    pos += size + 4;
  }
}

// True when the area holds a well-formed field with this tag.
[[nodiscard]] bool HasExtraField(const std::uint8_t* area, std::size_t length, std::uint16_t tag) noexcept;

// The header values a ZIP64 field may replace; the escape values mark which ones.
struct Zip64Values {
  std::uint64_t uncompressedSize = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint32_t diskStart = 0;
};

// Applies every ZIP64 field (tag 1) of the area to values: the sizes whose value is
// the 32-bit escape, and for a central header (local false) also the offset and the
// disk number (escape 0xFFFF, kept as 16 bits). Sets zip64Archive when a field is
// seen. Returns 0, or 2 when a needed value lies beyond the area (values read stay).
int ParseZip64Field(const std::uint8_t* area, std::size_t length, bool local, Zip64Values& values,
                    bool& zip64Archive) noexcept;

// Copies the UTF-8 name of the first usable Unicode path field (version 1 and a CRC-32
// equal to rawNameCrc) into out, at most capacity - 1 bytes, NUL-terminated. Returns
// whether one was found.
[[nodiscard]] bool ParseUnicodePathField(const std::uint8_t* area, std::size_t length, std::uint32_t rawNameCrc,
                                         std::uint8_t* out, std::size_t capacity) noexcept;

// AES state of an entry as the AES field sets it.
struct AesFieldInfo {
  bool isAes = false;
  bool ae1 = false;
  int strength = 0;
};

// Clears aes.isAes; for method 99 applies each AES field with vendor "AE" and strength
// 1 to 3: records AE-1 and the strength and replaces method by the real one. Returns
// aes.isAes.
bool ParseAesField(const std::uint8_t* area, std::size_t length, std::uint16_t& method, AesFieldInfo& aes) noexcept;

// Host system as the engine keeps it: values above 17 become 18.
[[nodiscard]] inline int CapHost(int host) noexcept { return host > 17 ? 18 : host; }

// True when the version-needed rule refuses an entry (host byte 2 with version > 42).
[[nodiscard]] inline bool VersionRefused(const CentralFileHeader& h) noexcept {
  return h.hostNeeded == 2 && h.versionNeeded > 42;
}

}  // namespace tobrix
