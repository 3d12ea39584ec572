// archive_locator.h - finds the archive behind the module, its end records and the
// start of its central directory; the archive comment service for the front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/entry_metadata.h"

namespace tobrix {

class DiskFile;
class ErrorReporter;

inline constexpr std::int64_t kEndSearchLength = 66000;

// One listed archive entry.
struct EntryInfo {
  std::u16string name;
  std::uint64_t localHeaderOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc32 = 0;
  int host = 0;
  std::uint32_t volume = 0;
  std::uint32_t externalAttributes = 0;
  EntryTimes times;
  bool encrypted = false;
  bool dataDescriptor = false;
  bool sizesEscaped = false;  // a size of the central header was 0xFFFFFFFF (ZIP64 field)
  std::uint16_t flags = 0;  // central flags as the engine keeps them (bit 11 may be added)
};

// File offset of an executable's certificate table (data directory 4 of a PE image);
// 0 when there is none or the file is no PE image. Leaves the file position anywhere.
[[nodiscard]] std::uint64_t CertificateTableOffset(DiskFile& file);

// The archive comment of the file at path, converted from the ANSI code page, up to
// its first zero. Nothing when the file cannot be read, holds no end record within its
// last 65,536 bytes or has an empty comment. An end record at or behind the certificate
// table of a signed executable reports "The archive comment is corrupt" and gives
// nothing. Does not touch any extraction run.
struct ArchiveComment {
  std::u16string text;
  std::size_t byteLength = 0;  // the comment's length in bytes as stored
};
[[nodiscard]] std::optional<ArchiveComment> ReadArchiveComment(std::u16string_view path, ErrorReporter& reporter);

}  // namespace tobrix
