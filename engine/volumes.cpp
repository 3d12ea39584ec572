// volumes.cpp - the volume files of a split archive: their names, switching between
// them, the progress total, and reads that continue into the next volume.
#include "engine/volumes.h"

#include <string>

#include "engine/disk_file.h"
#include "engine/front_end_hooks.h"
#include "engine/sfx_settings.h"
#include "engine/zip_session.h"
#include "support/file_system.h"

namespace tobrix {
namespace {

// Position of the extension's dot within the name part, or npos.
std::size_t ExtensionStart(std::u16string_view path) {
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == u'\\' || path[i] == u'/') nameStart = i + 1;
  }
  if (nameStart == 0 && path.size() >= 2 && path[1] == u':') nameStart = 2;
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos || dot < nameStart) return std::u16string_view::npos;
  return dot;
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  }
  return true;
}

std::u16string WithExtension(std::u16string_view path, std::u16string_view extension) {
  std::u16string result(path.substr(0, std::min(ExtensionStart(path), path.size())));
  if (result.empty() && path.empty()) return result;
  result += u'.';
  result += extension;
  if (result.size() > kNameCapacity - 1) result.resize(kNameCapacity - 1);
  return result;
}

}  // namespace

bool IsZipxStyle(std::u16string_view path) {
  const std::size_t dot = ExtensionStart(path);
  if (dot == std::u16string_view::npos) return false;
  const std::u16string_view ext = path.substr(dot);
  return (ext.size() == 5 && StartsWithNoCase(ext, u".zipx")) || StartsWithNoCase(ext, u".zx");
}

std::u16string VolumeName(std::u16string_view path, std::uint32_t k) {
  std::u16string ext = IsZipxStyle(path) ? u"zx" : u"z";
  std::string digits = std::to_string(static_cast<unsigned long long>(k) + 1);
  if (k < 99 && digits.size() < 2) digits.insert(0, 1, '0');
  for (char c : digits) ext += static_cast<char16_t>(c);
  if (ext.size() > 19) ext.resize(19);
  return WithExtension(path, ext);
}

bool ZipSession::OpenArchiveFile(std::u16string_view path) {
  archive_ = std::make_unique<DiskFile>(reporter_);
  bufferFilePos_ = -1;
  filePosition_ = 0;
  if (archive_->Open(path, 0)) return true;
  reporter_.ReportOpenError({}, path);
  return false;
}

std::u16string ZipSession::PathOfVolume(std::uint32_t volume) const {
  // The last volume is the file that holds the end record: for a self-extractor that is
  // the module itself, with the module's bytes in front of the volume's own.
  if (volume >= end_.thisDisk) return endRecordPath_;
  return VolumeName(endRecordPath_, volume);
}

void ZipSession::SwitchToVolume(std::uint32_t volume) {
  const std::u16string path = PathOfVolume(volume);
  settings_.SetArchivePath(path);
  currentVolume_ = volume;
  // Offsets inside a volume count from that volume's first byte; only the file with the
  // end record carries bytes in front of its volume.
  prefixLength_ = volume >= end_.thisDisk ? endRecordPrefix_ : 0;
  (void)OpenArchiveFile(path);
}

void ZipSession::AddVolumeSizes() {
  for (std::uint32_t k = 0;; ++k) {
    FoundFile found;
    if (!LookUpName(VolumeName(ArchivePath(), k), found)) break;
    totalVolumeSize_ += found.size;
    if (k == 0xFFFF) break;
  }
}

std::size_t ZipSession::FillInputBuffer(std::uint8_t* destination, std::size_t n) {
  std::size_t got = archive_->Read(destination, n);
  filePosition_ += static_cast<std::int64_t>(got);
  if (!multiVolume_ || got == n || currentVolume_ < 0 || currentVolume_ >= end_.thisDisk) return got;
  {
    FoundFile found;
    if (LookUpName(ArchivePath(), found)) passedVolumeSize_ += found.size;
  }
  ++currentVolume_;
  std::u16string path;
  if (!endRecordPath_.empty()) path = PathOfVolume(static_cast<std::uint32_t>(currentVolume_));
  settings_.SetArchivePath(path);
  const bool last = currentVolume_ >= end_.thisDisk;
  prefixLength_ = last ? endRecordPrefix_ : 0;
  if (!OpenArchiveFile(path)) return got;
  // The last volume's data begins behind the module in the file with the end record.
  if (last && endRecordPrefix_ > 0) {
    archive_->Seek(endRecordPrefix_, kSeekBegin);
    filePosition_ = endRecordPrefix_;
  }
  hooks_.AnnounceArchive(false, path);
  const std::size_t more = archive_->Read(destination + got, n - got);
  filePosition_ += static_cast<std::int64_t>(more);
  // The buffer now holds bytes of two files; it stands for no single file position.
  bufferFilePos_ = -1;
  return got + more;
}

}  // namespace tobrix
