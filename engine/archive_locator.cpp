// archive_locator.cpp - finds the archive behind the module and the start of its
// central directory, lists the directory in blocks, and reads the archive comment.
#include "engine/archive_locator.h"

#include <algorithm>
#include <cstring>

#include "codec/crc32.h"
#include "engine/disk_file.h"
#include "engine/front_end_hooks.h"
#include "engine/sfx_settings.h"
#include "engine/volumes.h"
#include "engine/zip_session.h"
#include "support/file_system.h"
#include "support/path_utils.h"
#include "support/text_convert.h"

namespace tobrix {
namespace {

// Finds the end record by scanning the file backward in blocks, merges a ZIP64 end record if there
// is one, and derives from both how many bytes precede the archive. SeekArchive adds that prefix
// to the offsets it is given, so the directory can be checked and then read in blocks of entries.
// The scans, header reads and seeks share one buffer, its cursor and bufferFilePos_, which must
// agree after every load. The archive comment is read separately through a file object of its own.
constexpr std::int64_t kBlock = static_cast<std::int64_t>(kInputBlock);

bool IsSig(const std::uint8_t* p, int type) { return HasSignature(p, type); }

// Decodes a raw entry name by the host, version and flag rules. The UTF-8 rule for
// names made on host 3 applies only to central headers (central true); it may set the
// UTF-8 bit in flags.
std::u16string DecodeRawName(const char* raw, std::uint16_t& flags, int host, int version, bool central) {
  char16_t out[kNameCapacity] = {};
  bool utf8 = (flags & kFlagUtf8) != 0;
  // A name without the UTF-8 flag is still taken as UTF-8 when it comes from a central header of
  // host 3, has non-ASCII bytes and is valid UTF-8. Plain ASCII names leave the flag alone.
  if (!utf8 && central && host == 3 && !IsAsciiText(raw) && Utf8ValidText(raw)) {
    utf8 = true;
    flags |= kFlagUtf8;
  }
  if (utf8) {
    if (!DecodeUtf8(raw, out, kNameCapacity)) {
      (void)AnsiToWide(raw, out, kNameCapacity);
      SanitizeName(out);
    }
    PrecomposeName(out, kNameCapacity);
  } else {
    // Host 3 with version 22 passes 0 to DecodeEntryName; the same host with version 30 passes 1.
    const bool ansi = (host == 3 || host == 10 || host == 11) && version >= 21 && version <= 27;
    DecodeEntryName(raw, out, kNameCapacity, ansi ? 0 : 1);
  }
  ToBackslashes(out, out, kNameCapacity);
  return std::u16string(out);
}

// Follows the UTF-8 branch of DecodeRawName, including its ANSI fallback, but needs no host or
// flag rules because the field is UTF-8 by definition.
std::u16string DecodeUnicodePath(const char* utf8) {
  char16_t out[kNameCapacity] = {};
  if (!DecodeUtf8(utf8, out, kNameCapacity)) {
    (void)AnsiToWide(utf8, out, kNameCapacity);
    SanitizeName(out);
  }
  PrecomposeName(out, kNameCapacity);
  ToBackslashes(out, out, kNameCapacity);
  return std::u16string(out);
}

}  // namespace

std::uint64_t CertificateTableOffset(DiskFile& file) {
  std::uint8_t dos[64];
  if (!file.Seek(0, kSeekBegin) || file.Read(dos, 64) != 64 || dos[0] != 'M' || dos[1] != 'Z') return 0;
  std::uint8_t pe[264];
  // The 264 bytes are the 4-byte signature, the 20-byte file header and the 240-byte optional
  // header of a 64-bit image, so one read serves both layouts.
  if (!file.Seek(ReadLe32(dos + 60), kSeekBegin) || file.Read(pe, 264) != 264) return 0;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0 || pe[24] != 0x0B) return 0;
  // The optional header starts at 24. In the 32-bit layout the directory count is at 24 + 92 = 116
  // and the directories begin at 120, so number 4 is at 120 + 4 * 8 = 152. The 64-bit layout has
  // both 16 bytes later. A count above 4 is required for that slot to exist.
  if (pe[25] == 1 && ReadLe32(pe + 116) > 4) return ReadLe32(pe + 152);
  if (pe[25] == 2 && ReadLe32(pe + 132) > 4) return ReadLe32(pe + 168);
  return 0;
}

std::optional<ArchiveComment> ReadArchiveComment(std::u16string_view path, ErrorReporter& reporter) {
  DiskFile file(reporter);
  if (!file.Open(path, 0)) return std::nullopt;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(65536 + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const std::uint64_t certificate = CertificateTableOffset(file);
  const std::int64_t length = file.FileLength();
  // A file of 70,000 bytes is read from 4,464 on; a shorter one than 65,536 from its start. The
  // seek is needed because the certificate lookup moved the position.
  const std::int64_t w = length >= 65536 ? length - 65536 : 0;
  if (!file.Seek(w, kSeekBegin)) return std::nullopt;
  const std::size_t n = file.Read(buffer.data(), 65536);
  if (n < 22) return std::nullopt;
  for (std::size_t i = n - 4 + 1; i-- > 0;) {
    // A whole 22-byte record must fit behind i, which also keeps n - i - 22 from wrapping below.
    if (!(i + 21 < n)) continue;
    if (ReadLe32(buffer.data() + i) != 0x06054B50u) continue;
    const std::size_t c = ReadLe16(buffer.data() + i + 20);
    // The signature nearest the end decides: an empty comment ends the search instead of trying an
    // earlier match.
    if (c == 0) return std::nullopt;
    // A stored length that runs past the data is cut. With n = 100 and i = 70, a stored length of
    // 20 gives 8.
    const std::size_t len = std::min(c, n - i - 22);
    if (certificate != 0 && static_cast<std::uint64_t>(w) + i >= certificate) {
      EngineMessage message;
      message.code = 58;
      reporter.ShowEngineMessage(message);
      return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(buffer.data() + i + 22), len);
    std::vector<char16_t> wide(len + 1, 0);
    (void)AnsiToWide(bytes.c_str(), wide.data(), wide.size());
    ArchiveComment comment;
    // The text ends at the first zero, while byteLength keeps the full len, so the two can differ.
    comment.text = std::u16string(wide.data());
    comment.byteLength = len;
    return comment;
  }
  return std::nullopt;
}

// Runs the whole archive: locate, add up the volumes, position on the directory, extract. A
// missing archive and a corrupt one get different reports, other statuses go back unreported from
// here, and the file is closed before each return.
ZipStatus ZipSession::ProcessArchive() {
  ZipStatus s = LocateArchive();
  if (s == kZipNoArchive) {
    reporter_.ReportOpenError({}, ArchivePath());
  } else if (s == kZipError || s == kZipBadError) {
    reporter_.ReportArchiveCorrupt(ArchivePath());
  } else if (s == kZipOk) {
    AddVolumeSizes();
    passedVolumeSize_ = 0;
    // LocateArchive has already read the first directory signature, so the cursor must go back
    // before the entries are read.
    s = SeekArchive(static_cast<std::int64_t>(end_.directoryOffset));
    if (s == kZipOk) {
      s = ExtractEntries();
      if (s == kZipError) reporter_.ReportArchiveCorrupt(ArchivePath());
    }
  }
  archive_.reset();
  return s;
}

// Opens the archive and leaves end_, prefixLength_ and the volume state ready for SeekArchive. A
// status other than kZipOk may still come with these values filled in.
ZipStatus ZipSession::LocateArchive() {
  FoundFile found;
  if (!LookUpName(ArchivePath(), found)) return kZipNoArchive;
  if (found.isFolder) return kZipIsFolder;
  archive_ = std::make_unique<DiskFile>(reporter_);
  if (!archive_->Open(ArchivePath(), 0)) {
    reporter_.ReportOpenError({}, ArchivePath());
    return kZipNoArchive;
  }
  certificateOffset_ = CertificateTableOffset(*archive_);
  archiveLength_ = archive_->FileLength();
  totalVolumeSize_ = static_cast<std::uint64_t>(archiveLength_);
  archive_->Seek(0, kSeekBegin);
  filePosition_ = 0;
  // No block starts at -1, so a later seek cannot mistake old buffer contents for a loaded block.
  bufferFilePos_ = -1;

  if (FindEndRecord(std::min<std::int64_t>(archiveLength_, kEndSearchLength)) != kZipOk) return kZipError;

  ZipStatus r = kZipOk;
  // If the end record is at 5,000 and the directory is recorded at 1,000 with 200 bytes, the
  // record was expected at 1,200, so 3,800 bytes precede the archive. A negative result means the
  // recorded directory would end behind the end record.
  prefixLength_ = endRecordPos_ - expectedEndPos_;
  if (prefixLength_ < 0) {
    r = kZipError;
  } else if (prefixLength_ > 0 && end_.directoryOffset == 0 && end_.directorySize != 0) {
    // A zero offset with a non-empty directory is replaced by the place right before the end
    // record: a record at 5,000 and a size of 200 give 4,800. The prefix is then already in the
    // offset and must be cleared, or SeekArchive would add it twice.
    end_.directoryOffset = static_cast<std::uint64_t>(prefixLength_);
    prefixLength_ = 0;
    r = kZipError;
  }
  multiVolume_ = end_.thisDisk != 0;
  currentVolume_ = -1;
  // An empty archive has no central header to check.
  if (end_.directoryOffset == 0 && end_.directorySize == 0) return r;

  const ZipStatus positioned = SeekArchive(static_cast<std::int64_t>(end_.directoryOffset));
  if (positioned == kZipBadError) return kZipBadError;
  std::uint8_t sig[4];
  if (ReadHeaderBytes(sig, 4) != 4 || !IsSig(sig, kCentralHeaderType)) {
    // The gap before the end record need not be a prefix, so when no central header is found
    // there, the recorded offset is tried as a plain file position.
    prefixLength_ = 0;
    const ZipStatus again = SeekArchive(static_cast<std::int64_t>(end_.directoryOffset));
    if (again != kZipOk) return again;
    if (ReadHeaderBytes(sig, 4) != 4 || !IsSig(sig, kCentralHeaderType)) return kZipBadError;
  } else if (positioned != kZipOk) {
    return std::max(r, positioned);
  }
  if (certificateOffset_ != 0 &&
      static_cast<std::uint64_t>(end_.directoryOffset) + static_cast<std::uint64_t>(prefixLength_) >= certificateOffset_) {
    // A central directory inside or behind the signature data is not trusted.
    reporter_.ReportArchiveCorrupt(ArchivePath());
    return kZipBadError;
  }
  return r;
}

// Checks the partial block at the end of the file first, then whole blocks toward the front. On
// success end_, endRecordPos_ and expectedEndPos_ are set; on a failed read or an exhausted search
// the result is kZipError.
ZipStatus ZipSession::FindEndRecord(std::int64_t searchLength) {
  const std::int64_t length = archiveLength_;
  std::uint8_t* buf = buffer_.data();
  std::int64_t found = -1;
  std::int64_t blockStart = 0;
  std::size_t loaded = 0;
  // Keeps filePosition_ and bufferFilePos_ in step with the buffer and counts a short read as
  // failure.
  auto load = [&](std::int64_t at, std::size_t n) {
    archive_->Seek(at, kSeekBegin);
    loaded = archive_->Read(buf, n);
    filePosition_ = at + static_cast<std::int64_t>(loaded);
    bufferFilePos_ = at;
    return loaded == n;
  };
  if (length <= kBlock) {
    if (!load(0, static_cast<std::size_t>(length))) return kZipError;
    for (std::int64_t i = length - 22; i >= 0 && found < 0; --i) {
      if (IsSig(buf + i, kEndRecordType)) found = i;
    }
    if (found < 0) return kZipError;
    blockStart = 0;
  } else {
    const std::int64_t tail = length % kBlock;
    blockStart = length - tail;
    // A record split between the blocks with only 3 signature bytes in the earlier one needs 19
    // bytes here. With a shorter tail the signature lies wholly in the earlier block, so the tail
    // need not be read. At 19 to 21 bytes nothing can match here, but the first 3 bytes are still
    // needed for the copy below.
    if (tail >= 19) {
      if (!load(blockStart, static_cast<std::size_t>(tail))) return kZipError;
      for (std::int64_t i = tail - 22; i >= 0 && found < 0; --i) {
        if (IsSig(buf + i, kEndRecordType)) found = i;
      }
      // The copy lets a 4-byte signature that crosses the boundary be seen whole, so the buffer
      // needs 3 bytes of room behind the block.
      std::memcpy(buf + kInputBlock, buf, 3);
    }
    for (std::int64_t i = 1; found < 0; ++i) {
      // The limit is rounded up to whole blocks: if kBlock were 1,000, a searchLength of 2,500 and
      // a tail of 100 would allow 3. LocateArchive passes at most the file length, so blockStart
      // does not fall below 0.
      if (i > (searchLength - tail + kBlock - 1) / kBlock) return kZipError;
      blockStart -= kBlock;
      if (!load(blockStart, kInputBlock)) return kZipError;
      // The hold area behind the block holds the first bytes of the following block.
      for (std::int64_t p = kBlock - 1; p >= 0 && found < 0; --p) {
        if (IsSig(buf + p, kEndRecordType)) found = p;
      }
      std::memcpy(buf + kInputBlock, buf, 3);
    }
  }
  endRecordPos_ = blockStart + found;
  cursor_.next = buf + found;
  // The record may run past this block; ReadHeaderBytes then loads the next one, where the file
  // position already stands.
  cursor_.count = static_cast<std::int64_t>(loaded) - found;
  std::uint8_t record[kEndRecordSize];
  if (ReadHeaderBytes(record, kEndRecordSize) != kEndRecordSize) return kZipEndOfData;
  end_ = ParseEndRecord(record);
  // The ZIP64 records precede the end record, so the search reaches 76 bytes further: 56 for the
  // ZIP64 end record and 20 for its locator. The plain record is already parsed, so its buffer can
  // be overwritten.
  const ZipStatus z = FindZip64EndRecord(searchLength + 76);
  if (z != kZipOk) return z;
  // A ZIP64 directory that would end past any file position is no directory of this
  // file; the records are damaged (and the prefix could not be computed).
  constexpr std::uint64_t kMaxPosition = static_cast<std::uint64_t>(INT64_MAX);
  if (end_.directoryOffset > kMaxPosition || end_.directorySize > kMaxPosition - end_.directoryOffset) return kZipError;
  // The sum fits, since the check above subtracts instead of adding. It is where the end record
  // would start if nothing preceded the archive.
  expectedEndPos_ = static_cast<std::int64_t>(end_.directoryOffset + end_.directorySize);
  return kZipOk;
}

// Works like the scan in FindEndRecord, but leaves minimumLength bytes at the end of the file out
// of the tail search and treats a failed read as not found. On success the cursor stands on the
// signature.
bool ZipSession::ScanBackwardForSignature(int type, std::int64_t minimumLength, std::int64_t searchLength) {
  const std::int64_t length = archiveLength_;
  std::uint8_t* buf = buffer_.data();
  const std::int64_t tail = length % kBlock;
  std::int64_t blockStart = length - tail;
  std::size_t loaded = 0;
  std::int64_t found = -1;
  auto load = [&](std::int64_t at, std::size_t n) {
    archive_->Seek(at, kSeekBegin);
    loaded = archive_->Read(buf, n);
    filePosition_ = at + static_cast<std::int64_t>(loaded);
    bufferFilePos_ = at;
    return loaded == n;
  };
  bool ok = true;
  if (tail - minimumLength > 0) {
    if (!load(blockStart, static_cast<std::size_t>(tail))) {
      ok = false;
    } else {
      // With a tail of 100 and a minimum of 56, the search starts at 40.
      for (std::int64_t p = tail - minimumLength - 4; p >= 0 && found < 0; --p) {
        if (IsSig(buf + p, type)) found = p;
      }
      std::memcpy(buf + kInputBlock, buf, 3);
    }
  }
  // The caller's searchLength can exceed the file length, so the loop also stops once no whole
  // block lies ahead of blockStart.
  for (std::int64_t i = 1; ok && found < 0 && i <= (searchLength - tail + kBlock - 1) / kBlock && blockStart > kBlock - 1;
       ++i) {
    blockStart -= kBlock;
    if (!load(blockStart, kInputBlock)) {
      ok = false;
      break;
    }
    for (std::int64_t p = kBlock - 1; p >= 0 && found < 0; --p) {
      if (IsSig(buf + p, type)) found = p;
    }
    std::memcpy(buf + kInputBlock, buf, 3);
  }
  if (found < 0) {
    bufferFilePos_ = -1;  // the next positioning reads afresh
    cursor_.count = 0;
    return false;
  }
  cursor_.next = buf + found;
  cursor_.count = static_cast<std::int64_t>(loaded) - found;
  return true;
}

ZipStatus ZipSession::FindZip64EndRecord(std::int64_t searchLength) {
  const std::int64_t bufferStartBefore = bufferFilePos_;
  (void)bufferStartBefore;
  // Most archives need no such record, so not finding one is success and leaves end_ as it was.
  if (!ScanBackwardForSignature(kZip64EndRecordType, 56, searchLength)) return kZipOk;
  // Taken before the read, which moves the cursor and may refill the buffer.
  const std::int64_t position = bufferFilePos_ + (cursor_.next - buffer_.data());
  std::uint8_t record[kZip64EndRecordRead];
  if (ReadHeaderBytes(record, kZip64EndRecordRead) != kZip64EndRecordRead) return kZipEndOfData;
  if (!MergeZip64EndRecord(record, end_)) return kZipOk;
  // The directory is followed by the ZIP64 record here, so the prefix must be measured from that
  // record instead of the plain one.
  endRecordPos_ = position;
  zip64_ = true;
  return kZipOk;
}

// Reads the raw name, records its CRC and stores the decoded form in name_. flags may gain the
// UTF-8 bit, which the caller keeps for the entry.
ZipStatus ZipSession::ReadEntryName(std::size_t length, std::uint16_t& flags, int host, int version) {
  char raw[kNameCapacity + 1] = {};
  const std::size_t take = std::min<std::size_t>(length, kNameCapacity - 1);
  if (ReadHeaderBytes(reinterpret_cast<std::uint8_t*>(raw), take) != take) return kZipEndOfData;
  ZipStatus result = kZipOk;
  if (length > take) {
    std::uint8_t scratch[256];
    // The cut part is still consumed, or the extra field would be read from the middle of the
    // name. A name of kNameCapacity + 9 bytes keeps kNameCapacity - 1, skips 10 and returns a
    // warning.
    std::size_t left = length - take;
    while (left > 0) {
      const std::size_t n = std::min(left, sizeof scratch);
      if (ReadHeaderBytes(scratch, n) != n) return kZipEndOfData;
      left -= n;
    }
    result = kZipWarning;
  }
  raw[take] = 0;
  // Covers the stored bytes before decoding, because ReadCentralBlock hands it to the Unicode path
  // parser to compare with the CRC kept in that field.
  rawNameCrc_ = ~Crc32Update(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(raw), take);
  name_ = DecodeRawName(raw, flags, host, version, host != 0);
  return result;
}

ZipStatus ZipSession::ReadExtraField(std::size_t length) {
  extra_.clear();
  if (length == 0) return kZipOk;
  try {
    extra_.resize(length);
  } catch (const std::bad_alloc&) {
    // Without room the bytes are skipped and the entry has no extra fields.
    std::uint8_t scratch[256];
    std::size_t left = length;
    while (left > 0) {
      const std::size_t n = std::min(left, sizeof scratch);
      if (ReadHeaderBytes(scratch, n) != n) break;
      left -= n;
    }
    return kZipOk;
  }
  // On a short read extra_ shrinks to the bytes that arrived, so its size never covers unread
  // ones; no bytes at all count as end of data, some as an error.
  const std::size_t got = ReadHeaderBytes(extra_.data(), length);
  if (got == length) return kZipOk;
  extra_.resize(got);
  return got == 0 ? kZipEndOfData : kZipError;
}

// Refills entries_ from the cursor, which must stand on a directory signature. A full block
// returns without setting stop_, leaving the cursor at the next header; the end of the directory
// or a fatal status sets it.
void ZipSession::ReadCentralBlock() {
  entries_.clear();
  for (;;) {
    // Only listed entries count toward the limit, and an archive of several volumes is listed in
    // one go.
    if (entries_.size() >= kEntriesPerBlock && !multiVolume_) return;
    std::uint8_t sig[4];
    if (ReadHeaderBytes(sig, 4) != 4) {
      RaiseWorst(kZipEndOfData);
      stop_ = true;
      return;
    }
    if (!IsSig(sig, kCentralHeaderType)) {
      // Only the low 16 bits are compared, as the plain record's count has no more: 70,000 headers
      // agree with a recorded 4,464. The escape value says nothing about the count and skips the
      // check.
      if ((headersRead_ & 0xFFFF) != (end_.totalEntries & 0xFFFF) && end_.totalEntries != kEscape16) {
        reporter_.ReportArchiveCorrupt(ArchivePath());
        RaiseWorst(kZipBadError);
      } else if (!IsSig(sig, kEndRecordType) && !(zip64_ && IsSig(sig, kZip64EndRecordType))) {
        endMarkerMissing_ = true;
      }
      stop_ = true;
      return;
    }
    std::uint8_t rest[kCentralHeaderRest];
    if (ReadHeaderBytes(rest, kCentralHeaderRest) != kCentralHeaderRest) {
      RaiseWorst(kZipEndOfData);
      stop_ = true;
      return;
    }
    CentralFileHeader h = ParseCentralHeader(rest);
    if (h.compressedSize == kEscape32 || h.uncompressedSize == kEscape32) zip64_ = true;
    EntryInfo entry;
    entry.host = CapHost(h.hostMadeBy);
    entry.volume = h.diskStart;

    // Records the status and tells whether to give up. A warning, such as a cut name, lets the
    // header go on.
    auto failed = [&](ZipStatus r) {
      RaiseWorst(r);
      if (r <= kZipWarning) return false;
      ShowEntryMessage(28);
      stop_ = true;
      return true;
    };
    if (failed(ReadEntryName(h.nameLength, h.flags, entry.host, h.versionMadeBy))) return;
    if (failed(ReadExtraField(h.extraLength))) return;
    {
      ZipStatus r = kZipOk;
      std::uint8_t scratch[256];
      // The entry comment is not kept, but its bytes must be consumed to reach the next header.
      std::size_t left = h.commentLength;
      std::size_t got = 0;
      while (left > 0) {
        const std::size_t n = std::min(left, sizeof scratch);
        const std::size_t g = ReadHeaderBytes(scratch, n);
        got += g;
        if (g != n) {
          r = got == 0 ? kZipEndOfData : kZipError;
          break;
        }
        left -= n;
      }
      if (failed(r)) return;
    }

    const std::uint8_t* area = extra_.data();
    const std::size_t areaLength = extra_.size();
    // Starts from the header's own values, and the code below reads sizes, offset and volume from
    // here, not from h.
    Zip64Values values{h.uncompressedSize, h.compressedSize, h.localHeaderOffset, h.diskStart};
    (void)ParseZip64Field(area, areaLength, false, values, zip64_);
    entry.volume = values.diskStart;
    std::uint16_t method = h.method;
    AesFieldInfo aes;
    (void)ParseAesField(area, areaLength, method, aes);
    {
      std::vector<std::uint8_t> unicode(kUnicodeNameCapacity);
      // The name is replaced before the selection test, so the filters and messages see the
      // Unicode one.
      if (ParseUnicodePathField(area, areaLength, rawNameCrc_, unicode.data(), unicode.size())) {
        name_ = DecodeUnicodePath(reinterpret_cast<const char*>(unicode.data()));
      }
    }
    // The date goes in the upper half and the time in the lower. This is the fallback when the
    // extra fields parsed next give no time.
    entry.times.modification = DosTimeToTime((static_cast<std::uint32_t>(h.dosDate) << 16) | h.dosTime);
    entry.times.access = 0;
    entry.times.creation = 0;
    (void)ParseTimeFields(area, areaLength, entry.times);

    ++headersRead_;  // every header from here on counts, listed or not
    if (HasExtraField(area, areaLength, kTagStrongEncryption)) {
      EngineMessage m;
      m.code = 34;
      m.args[0] = std::u16string(ArchivePath());
      m.args[1] = name_;
      m.args[2] = u"AES-0017";
      reporter_.ShowEngineMessage(m);
      // Not extracted, like an entry of an unknown method, and counted the same way.
      reporter_.SetErrorCode(kExitFatal);
      ++unsupported_;
      continue;
    }
    {
      // DetectDirectory works on copies, so name_ and the header's attributes go into the entry
      // unchanged.
      std::u16string probe = name_;
      std::uint32_t attributes = h.externalAttributes;
      const bool folder = DetectDirectory(probe, entry.host, values.uncompressedSize, attributes);
      if (settings_.IsEntrySelected(name_, folder, kMatchPathMode) == 0) continue;
    }
    entry.encrypted = (h.flags & kFlagEncrypted) != 0;
    entry.dataDescriptor = (h.flags & kFlagDataDescriptor) != 0;
    // Looks at the header's sizes, since values may already hold the real ones from the ZIP64
    // field.
    entry.sizesEscaped = h.compressedSize == kEscape32 || h.uncompressedSize == kEscape32;
    entry.flags = h.flags;
    entry.crc32 = h.crc32;
    entry.compressedSize = values.compressedSize;
    entry.uncompressedSize = values.uncompressedSize;
    entry.externalAttributes = h.externalAttributes;
    // Comes after the selection, so an entry the user left out is neither reported nor counted for
    // its method; the strong-encryption check above applies to unselected entries too.
    if (VersionRefused(h) || (method != kMethodStored && method != kMethodDeflate && method != kMethodDeflate64)) {
      reporter_.ReportUnknownMethod(ArchivePath(), name_);
      ++unsupported_;
      continue;
    }
    entry.localHeaderOffset = values.localHeaderOffset;
    entry.name = name_;
    entries_.push_back(std::move(entry));
  }
}

}  // namespace tobrix
