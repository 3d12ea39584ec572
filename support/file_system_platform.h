// file_system_platform.h - the small set of platform calls under file_system.cpp,
// implemented by file_system_win32.cpp and file_system_posix.cpp. Not for other callers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix::fs_platform {

// Names are zero-terminated engine names (backslash separators allowed everywhere).

// Builds the extended-length form of name; false where the platform has none.
bool LongPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept;

std::uint32_t GetAttributes(const char16_t* name) noexcept;  // kInvalidFileAttributes on failure
bool SetAttributes(const char16_t* name, std::uint32_t attributes) noexcept;
bool DeleteFileCall(const char16_t* name) noexcept;
bool RemoveDirectoryCall(const char16_t* name) noexcept;
bool CreateDirectoryCall(const char16_t* name) noexcept;
// Opens the file or folder for writing its times; null when it cannot be opened.
void* OpenForTimes(const char16_t* name) noexcept;
// Sets the non-zero platform file times (100-ns units since 1601) and closes the handle.
void SetTimesAndClose(void* handle, std::uint64_t modification, std::uint64_t creation,
                      std::uint64_t access) noexcept;

struct FindData {
  char16_t name[1024];  // the found name (no folder), terminated
  std::uint64_t size;
  std::uint32_t attributes;
  std::uint64_t creationTime;  // platform file times
  std::uint64_t accessTime;
  std::uint64_t writeTime;
};
// Begins a search; null on failure (the last error tells why).
void* FindFirst(const char16_t* mask, FindData& data) noexcept;
bool FindNext(void* handle, FindData& data) noexcept;
void FindClose(void* handle) noexcept;
// Deletes the folder name (no trailing separator) with everything in it. Nothing is ever
// removed through a link: a link inside is removed as itself, or left alone where the
// system cannot remove a link without touching what it points at; a name that is itself
// a link to a folder loses only the link. False when name is no folder or something
// stays.
bool DeleteTree(const char16_t* name) noexcept;

// After a failed FindFirst (first) or FindNext: true when the reason is that nothing
// (more) matched rather than a real error.
bool NothingMatched(bool first) noexcept;

}  // namespace tobrix::fs_platform
