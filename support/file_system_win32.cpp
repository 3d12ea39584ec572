// file_system_win32.cpp - the file-system calls on Windows: attributes, deletion,
// folders, SetFileTime through a backup-semantics handle and FindFirst/NextFileW.
#include <windows.h>

#include "support/file_system.h"
#include "support/file_system_platform.h"
#include "support/path_utils.h"
#include "support/text_buffer.h"

namespace tobrix::fs_platform {
namespace {

const wchar_t* W(const char16_t* s) noexcept { return reinterpret_cast<const wchar_t*>(s); }

std::uint64_t Join(DWORD high, DWORD low) noexcept { return (static_cast<std::uint64_t>(high) << 32) | low; }
std::uint64_t Join(const FILETIME& t) noexcept { return Join(t.dwHighDateTime, t.dwLowDateTime); }

FILETIME Split(std::uint64_t v) noexcept {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}

void Fill(const WIN32_FIND_DATAW& w, FindData& data) noexcept {
  CopyText(data.name, sizeof(data.name) / sizeof(data.name[0]),
           std::u16string_view(reinterpret_cast<const char16_t*>(w.cFileName)));
  data.size = Join(w.nFileSizeHigh, w.nFileSizeLow);
  data.attributes = w.dwFileAttributes;
  data.creationTime = Join(w.ftCreationTime);
  data.accessTime = Join(w.ftLastAccessTime);
  data.writeTime = Join(w.ftLastWriteTime);
}

}  // namespace

bool LongPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept {
  return ToLongPath(name, out, capacity);
}

std::uint32_t GetAttributes(const char16_t* name) noexcept { return GetFileAttributesW(W(name)); }

bool SetAttributes(const char16_t* name, std::uint32_t attributes) noexcept {
  return SetFileAttributesW(W(name), attributes) != FALSE;
}

bool DeleteFileCall(const char16_t* name) noexcept { return DeleteFileW(W(name)) != FALSE; }

bool RemoveDirectoryCall(const char16_t* name) noexcept { return RemoveDirectoryW(W(name)) != FALSE; }

bool CreateDirectoryCall(const char16_t* name) noexcept { return CreateDirectoryW(W(name), nullptr) != FALSE; }

void* OpenForTimes(const char16_t* name) noexcept {
  HANDLE h = CreateFileW(W(name), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void SetTimesAndClose(void* handle, std::uint64_t modification, std::uint64_t creation, std::uint64_t access) noexcept {
  FILETIME m = Split(modification), c = Split(creation), a = Split(access);
  SetFileTime(handle, creation != 0 ? &c : nullptr, access != 0 ? &a : nullptr, modification != 0 ? &m : nullptr);
  CloseHandle(handle);
}

void* FindFirst(const char16_t* mask, FindData& data) noexcept {
  WIN32_FIND_DATAW w;
  HANDLE h = FindFirstFileW(W(mask), &w);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  Fill(w, data);
  return h;
}

bool FindNext(void* handle, FindData& data) noexcept {
  WIN32_FIND_DATAW w;
  if (!FindNextFileW(handle, &w)) return false;
  Fill(w, data);
  return true;
}

void FindClose(void* handle) noexcept { ::FindClose(handle); }

bool NothingMatched(bool first) noexcept {
  const DWORD e = GetLastError();
  if (e == ERROR_NO_MORE_FILES) return true;
  return first && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND);
}

}  // namespace tobrix::fs_platform
