// file_system_win32.cpp - the file-system calls on Windows: attributes, deletion,
// folders, SetFileTime through a backup-semantics handle, FindFirst/NextFileW, and the
// recursive folder delete through handles that never follow a link.
#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>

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

namespace {

// The recursive delete. Every entry is opened as itself (a link is opened, not what it
// points at) by an extended-length name and checked through its handle before anything
// is removed: its attributes tell a reparse point, and the path the system gives for the
// handle must be the folder's own final path plus the entry's name. The second check
// catches links a system resolves even when asked not to (Wine opens what a Unix
// symbolic link points at and reports a link to a file as a plain file); such an entry
// is left alone. Every entry stays open without delete sharing until it is gone, so it
// cannot be renamed or replaced by a link meanwhile; a folder's entries are listed
// through its handle.

using Text = std::u16string;

constexpr int kMaxTreeDepth = 1024;

class OpenEntry {
 public:
  OpenEntry() noexcept = default;
  explicit OpenEntry(HANDLE h) noexcept : h_(h) {}
  ~OpenEntry() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  [[nodiscard]] HANDLE get() const noexcept { return h_; }
  [[nodiscard]] bool IsOpen() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h) noexcept {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

const wchar_t* W(const Text& s) noexcept { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Held without delete sharing: while the handle is open nobody can rename the entry or
// put something else under its name, so a call by name still reaches the entry checked.
HANDLE OpenItself(const wchar_t* path, bool folder) noexcept {
  const DWORD access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (folder ? FILE_LIST_DIRECTORY : 0);
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool AttributesOf(HANDLE h, DWORD& attributes) noexcept {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return false;
  attributes = info.FileAttributes;
  return true;
}

// The system's path for the open handle ("\\?\C:\..."); empty when it gives none.
Text FinalPath(HANDLE h) {
  Text path(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, reinterpret_cast<wchar_t*>(path.data()),
                                              static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.assign(n + 1, u'\0');
  }
  return {};
}

bool SamePath(std::u16string_view a, std::u16string_view b) noexcept {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// False when the handle is known to stand for something else than the entry name in the
// folder whose final path is folderFinal; an unknown final path proves nothing either way.
bool IsItself(HANDLE h, const Text& folderFinal, std::u16string_view name) {
  if (folderFinal.empty()) return true;
  const Text actual = FinalPath(h);
  if (actual.empty()) return true;
  Text expected = folderFinal;
  if (expected.back() != u'\\') expected += u'\\';
  expected += name;
  if (SamePath(actual, expected)) return true;
  // Wine gives final paths without a name's trailing dots and blanks.
  std::size_t end = expected.size();
  while (end > expected.size() - name.size() && (expected[end - 1] == u'.' || expected[end - 1] == u' ')) --end;
  return end != expected.size() && SamePath(actual, std::u16string_view(expected).substr(0, end));
}

// Removes the open entry at path; a read-only one is made writable first, by name (a
// handle that may write attributes cannot be had for a read-only file under Wine).
bool DeleteByHandle(HANDLE h, const wchar_t* path, DWORD attributes) noexcept {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (!SetFileAttributesW(path, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool DeleteContents(HANDLE folder, const Text& folderPath, int depth);

// Removes the entry name of the open folder at folderPath (extended form, final path
// folderFinal): a file or link as itself, a folder with its contents. Nothing is touched
// when the handle is not the entry itself.
bool DeleteEntry(const Text& folderPath, const Text& folderFinal, std::u16string_view name, DWORD listedAttributes,
                 int depth) {
  Text path = folderPath;
  path += u'\\';
  path += name;
  const bool listedAsFolder = (listedAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  OpenEntry entry(OpenItself(W(path), listedAsFolder));
  if (!entry.IsOpen()) return false;
  DWORD attributes = 0;
  if (!AttributesOf(entry.get(), attributes) || !IsItself(entry.get(), folderFinal, name)) return false;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
    if (!listedAsFolder) return false;  // it became a folder after the listing
    if (!DeleteContents(entry.get(), path, depth + 1)) return false;
  }
  return DeleteByHandle(entry.get(), W(path), attributes);
}

// Removes everything in the open folder. Entries go as they are listed through the
// folder's handle: the listing goes on after the last name it gave.
bool DeleteContents(HANDLE folder, const Text& folderPath, int depth) {
  if (depth > kMaxTreeDepth) return false;
  constexpr DWORD kListBytes = 16384;
  const Text folderFinal = FinalPath(folder);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kListBytes]);
  bool ok = true;
  while (GetFileInformationByHandleEx(folder, FileFullDirectoryInfo, buffer.get(), kListBytes)) {
    for (std::size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.get() + offset);
      const std::u16string_view name(reinterpret_cast<const char16_t*>(info->FileName),
                                     info->FileNameLength / sizeof(wchar_t));
      if (name != u"." && name != u"..") {
        ok = DeleteEntry(folderPath, folderFinal, name, info->FileAttributes, depth) && ok;
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  return GetLastError() == ERROR_NO_MORE_FILES && ok;
}

// The extended-length form of a folder name: its full path first, unless the name ends
// in a dot or a blank, which the full-path rules would strip (naming another entry).
bool ExtendedName(const char16_t* name, char16_t* out) noexcept {
  const std::size_t length = TextLength(name);
  const char16_t last = length > 0 ? name[length - 1] : 0;
  if (name[0] == u'\\' && name[1] == u'\\' && name[2] == u'?' && name[3] == u'\\') {
    if (length >= kFileNameCapacity) return false;
    CopyText(out, kFileNameCapacity, std::u16string_view(name, length));
    return true;
  }
  if (last == u'.' || last == u' ') return ToLongPath(name, out, kFileNameCapacity);
  char16_t full[kFileNameCapacity];
  ExpandFullPath(name, full, kFileNameCapacity);
  return ToLongPath(full, out, kFileNameCapacity);
}

bool DeleteTreeAt(const char16_t* name) {
  char16_t extended[kFileNameCapacity];
  if (!ExtendedName(name, extended)) return false;
  OpenEntry top(OpenItself(reinterpret_cast<const wchar_t*>(extended), true));
  if (!top.IsOpen()) return false;
  DWORD attributes = 0;
  if (!AttributesOf(top.get(), attributes)) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  // The folder itself must not be a link the system resolved: compare with its parent.
  const char16_t* leaf = NameStart(extended);
  if (*leaf == 0) return false;
  const Text parentName(extended, static_cast<std::size_t>(leaf - extended));
  OpenEntry parent(CreateFileW(W(parentName), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const Text parentFinal = parent.IsOpen() ? FinalPath(parent.get()) : Text();
  if (!IsItself(top.get(), parentFinal, leaf)) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !DeleteContents(top.get(), Text(extended), 0)) return false;
  return DeleteByHandle(top.get(), reinterpret_cast<const wchar_t*>(extended), attributes);
}

}  // namespace

bool DeleteTree(const char16_t* name) noexcept {
  try {
    return DeleteTreeAt(name);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

bool NothingMatched(bool first) noexcept {
  const DWORD e = GetLastError();
  if (e == ERROR_NO_MORE_FILES) return true;
  return first && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND);
}

}  // namespace tobrix::fs_platform
