// disk_file.cpp - the portable rules of the file object: read stopped after a read
// error, the write retry with its rewind, seek errors, the flush rule of SetTimes and
// the deletion of an abandoned created file.
#include "engine/disk_file.h"

#include "engine/error_reporter.h"
#include "support/file_system.h"

namespace tobrix {

DiskFile::~DiskFile() {
  if (handle_ == kClosedHandle) return;
  if (created_) {
    Delete();
  } else {
    Close();
  }
}

void DiskFile::StoreName(std::u16string_view name) {
  if (name.size() > kDiskFileNameCapacity - 1) name = name.substr(0, kDiskFileNameCapacity - 1);
  name_.assign(name);
}

bool DiskFile::Open(std::u16string_view name, unsigned flags) {
  if (IsOpened()) Close();
  const std::intptr_t handle = PlatformOpen(name, flags);
  if (handle == kClosedHandle) return false;
  handle_ = handle;
  StoreName(name);
  created_ = false;
  readStopped_ = false;
  return true;
}

bool DiskFile::Create(std::u16string_view name, unsigned flags) {
  if (IsOpened()) Close();
  const std::intptr_t handle = PlatformCreate(name, flags);
  if (handle == kClosedHandle) return false;
  handle_ = handle;
  StoreName(name);
  createFlags_ = flags;
  created_ = true;
  return true;
}

bool DiskFile::Close() {
  if (handle_ == kClosedHandle) return true;
  const bool closed = PlatformClose(handle_);
  handle_ = kClosedHandle;
  if (!closed && reportFailures_) reporter_.ReportCloseError(name_);
  return closed;
}

bool DiskFile::ReadSome(void* buffer, std::size_t n, std::size_t& done) {
  return PlatformRead(handle_, buffer, n, done);
}

bool DiskFile::WriteSome(const void* buffer, std::size_t n, std::size_t& done) {
  return PlatformWrite(handle_, buffer, n, done);
}

std::size_t DiskFile::Read(void* buffer, std::size_t n) {
  if (readStopped_) return 0;
  std::size_t done = 0;
  if (ReadSome(buffer, n, done)) return done;
  // The caller sees the end of the file; the run ends with the read-error code.
  if (reportFailures_) reporter_.RecordReadError(name_);
  readStopped_ = true;
  return 0;
}

bool DiskFile::Write(const void* buffer, std::size_t n) {
  written_ = true;
  if (n == 0) return true;
  for (;;) {
    std::size_t done = 0;
    if (WriteSome(buffer, n, done) && done == n) return true;
    if (!reportFailures_) return false;
    if (!reporter_.AskRetryWrite(name_)) reporter_.RaiseWriteError({}, name_);
    // The retry writes the whole buffer again from where this write began.
    if (done > 0 && done < n) Seek(-static_cast<std::int64_t>(done), kSeekCurrent);
  }
}

void DiskFile::RaiseSeek() { reporter_.RaiseSeekError(name_); }

bool DiskFile::Seek(std::int64_t offset, int method) {
  if (!IsOpened()) return true;
  if (offset < 0 && (method == kSeekCurrent || method == kSeekEnd)) {
    const std::int64_t base = method == kSeekCurrent ? Tell() : FileLength();
    if (base < 0) return false;  // only without reporting: Tell and FileLength threw otherwise
    offset += base;
    method = kSeekBegin;
  }
  std::int64_t position = 0;
  if (PlatformSeek(handle_, offset, method, position)) return true;
  if (!reportFailures_) return false;
  RaiseSeek();
}

std::int64_t DiskFile::Tell() {
  std::int64_t position = 0;
  if (IsOpened() && PlatformSeek(handle_, 0, kSeekCurrent, position)) return position;
  if (!reportFailures_) return -1;
  RaiseSeek();
}

std::int64_t DiskFile::FileLength() {
  const std::int64_t position = Tell();
  if (position < 0) return -1;
  if (!Seek(0, kSeekEnd)) return -1;
  const std::int64_t length = Tell();
  Seek(position, kSeekBegin);
  return length;
}

bool DiskFile::SetEnd() { return IsOpened() && PlatformSetEnd(handle_); }

bool DiskFile::SetTimes(std::uint64_t modification, std::uint64_t creation, std::uint64_t access) {
  if (!IsOpened()) return false;
  // Pending writes would stamp the time again after it was set; a write-only output
  // file is written through and needs no flush.
  if (createFlags_ != kNoCreateFlags && (createFlags_ & kCreateWriteOnly) == 0) PlatformFlush(handle_);
  return PlatformSetTimes(handle_, EngineTimeToFileTime(modification), EngineTimeToFileTime(creation),
                          EngineTimeToFileTime(access));
}

bool DiskFile::Delete() {
  if (IsOpened()) Close();
  if (!deleteAllowed_ || name_.empty()) return false;
  return RemoveFile(name_);
}

bool DiskFile::RenameOver(std::u16string_view newName) {
  if (!IsOpened() || name_.empty() || newName.empty() || newName.size() > kDiskFileNameCapacity - 1) return false;
  if (!PlatformRenameOver(handle_, name_, newName)) return false;
  StoreName(newName);
  return true;
}

}  // namespace tobrix
