// disk_file_win32.cpp - the file object's platform calls on Windows: CreateFileW with
// the extended-length second attempt, ReadFile with its reduced retries, WriteFile,
// SetFilePointerEx, SetEndOfFile, FlushFileBuffers, SetFileTime.
#include <windows.h>

#include "engine/disk_file.h"
#include "support/path_utils.h"
#include "support/text_buffer.h"

namespace tobrix {
namespace {

constexpr std::size_t kPipeReadLimit = 20000;
constexpr std::size_t kLockedReadLimit = 32768;

HANDLE H(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

// Calls CreateFileW with the name as given (unless skipPlain) and, when that fails,
// with its extended-length form.
HANDLE CreateWithRetry(std::u16string_view name, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                       bool skipPlain) noexcept {
  char16_t plain[kDiskFileNameCapacity];
  CopyText(plain, kDiskFileNameCapacity, name);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!skipPlain) {
    h = CreateFileW(reinterpret_cast<const wchar_t*>(plain), access, share, nullptr, disposition, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    // The extended form names the same object: an existing one stays existing.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return h;
  }
  char16_t longName[kDiskFileNameCapacity];
  if (!ToLongPath(plain, longName, kDiskFileNameCapacity)) return h;
  return CreateFileW(reinterpret_cast<const wchar_t*>(longName), access, share, nullptr, disposition, attributes,
                     nullptr);
}

FILETIME Split(std::uint64_t v) noexcept {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}

}  // namespace

std::intptr_t DiskFile::PlatformOpen(std::u16string_view name, unsigned flags) noexcept {
  const DWORD access = (flags & kOpenUpdate) != 0       ? GENERIC_READ | GENERIC_WRITE
                       : (flags & kOpenWriteOnly) != 0 ? GENERIC_WRITE
                                                       : GENERIC_READ;
  DWORD share = (flags & kOpenExclusive) != 0 ? 0 : FILE_SHARE_READ;
  if ((flags & kOpenShareWrite) != 0) share |= FILE_SHARE_WRITE;
  HANDLE h = CreateWithRetry(name, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, false);
  // Only a disk file is read here: a pipe or a device (NUL, CON, a COM port) in place of
  // an archive or a volume would read nothing useful or block for ever. (Opens that may
  // write skip the test: under Wine GetFileType reads the file and so moves its access
  // time.)
  if (h != INVALID_HANDLE_VALUE && access == GENERIC_READ && GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(ERROR_SEEK_ON_DEVICE);
    h = INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<std::intptr_t>(h);
}

std::intptr_t DiskFile::PlatformCreate(std::u16string_view name, unsigned flags) noexcept {
  const DWORD access = (flags & kCreateWriteOnly) != 0 ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD share = (flags & kCreateShareRead) != 0 ? FILE_SHARE_READ : 0;
  if ((flags & kCreateShareDelete) != 0) share |= FILE_SHARE_DELETE;
  // The plain call would strip a trailing dot or space; the extended form keeps it.
  const char16_t last = name.empty() ? 0 : name.back();
  const bool skipPlain = (last == u'.' || last == u' ') && (flags & kCreateKeepTrailing) == 0;
  const bool newOnly = (flags & kCreateNewOnly) != 0;
  // A new-only create opens a link at the name as itself, so that it counts as existing
  // instead of creating the file it points at.
  const DWORD attributes = FILE_ATTRIBUTE_NORMAL | (newOnly ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateWithRetry(name, access, share, newOnly ? CREATE_NEW : CREATE_ALWAYS, attributes, skipPlain);
  return reinterpret_cast<std::intptr_t>(h);
}

bool DiskFile::PlatformClose(std::intptr_t handle) noexcept { return CloseHandle(H(handle)) != FALSE; }

bool DiskFile::PlatformRead(std::intptr_t handle, void* buffer, std::size_t n, std::size_t& done) noexcept {
  const DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  DWORD got = 0;
  if (ReadFile(H(handle), buffer, want, &got, nullptr)) {
    done = got;
    return true;
  }
  const DWORD error = GetLastError();
  const DWORD type = GetFileType(H(handle));
  DWORD smaller = 0;
  if ((type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) && want > kPipeReadLimit) {
    smaller = kPipeReadLimit;
  } else if (type == FILE_TYPE_DISK && error == ERROR_LOCK_VIOLATION && want > kLockedReadLimit) {
    smaller = kLockedReadLimit;
  }
  SetLastError(error);
  if (smaller == 0) return false;
  if (!ReadFile(H(handle), buffer, smaller, &got, nullptr)) return false;
  done = got;
  return true;
}

bool DiskFile::PlatformWrite(std::intptr_t handle, const void* buffer, std::size_t n, std::size_t& done) noexcept {
  const auto* p = static_cast<const unsigned char*>(buffer);
  done = 0;
  while (done < n) {  // one call unless the buffer exceeds what one WriteFile takes
    const std::size_t rest = n - done;
    const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
    DWORD put = 0;
    const BOOL ok = WriteFile(H(handle), p + done, chunk, &put, nullptr);
    done += put;
    if (!ok) return false;
    if (put < chunk) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
  }
  return true;
}

bool DiskFile::PlatformSeek(std::intptr_t handle, std::int64_t offset, int method, std::int64_t& position) noexcept {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  const DWORD how = method == kSeekCurrent ? FILE_CURRENT : method == kSeekEnd ? FILE_END : FILE_BEGIN;
  if (!SetFilePointerEx(H(handle), distance, &result, how)) return false;
  position = result.QuadPart;
  return true;
}

bool DiskFile::PlatformSetEnd(std::intptr_t handle) noexcept { return SetEndOfFile(H(handle)) != FALSE; }

bool DiskFile::PlatformFlush(std::intptr_t handle) noexcept { return FlushFileBuffers(H(handle)) != FALSE; }

bool DiskFile::PlatformSetTimes(std::intptr_t handle, std::uint64_t modification, std::uint64_t creation,
                                std::uint64_t access) noexcept {
  const FILETIME m = Split(modification), c = Split(creation), a = Split(access);
  return SetFileTime(H(handle), creation != 0 ? &c : nullptr, access != 0 ? &a : nullptr,
                     modification != 0 ? &m : nullptr) != FALSE;
}

bool DiskFile::PlatformRenameOver(std::intptr_t, std::u16string_view from, std::u16string_view to) noexcept {
  // MoveFileExW replaces a link at the target itself, never what it points at; the open
  // handle lets it because the file shares deletion.
  char16_t source[kDiskFileNameCapacity];
  char16_t target[kDiskFileNameCapacity];
  CopyText(source, kDiskFileNameCapacity, from);
  CopyText(target, kDiskFileNameCapacity, to);
  auto move = [](const char16_t* a, const char16_t* b) {
    return MoveFileExW(reinterpret_cast<const wchar_t*>(a), reinterpret_cast<const wchar_t*>(b),
                       MOVEFILE_REPLACE_EXISTING) != FALSE;
  };
  // The plain call would strip a trailing dot or space from the target and replace
  // another file; the extended form keeps them.
  const char16_t last = to.empty() ? 0 : to.back();
  if (last != u'.' && last != u' ' && move(source, target)) return true;
  const DWORD error = GetLastError();
  char16_t longSource[kDiskFileNameCapacity];
  char16_t longTarget[kDiskFileNameCapacity];
  if (ToLongPath(source, longSource, kDiskFileNameCapacity) && ToLongPath(target, longTarget, kDiskFileNameCapacity) &&
      move(longSource, longTarget)) {
    return true;
  }
  SetLastError(error);
  return false;
}

}  // namespace tobrix
