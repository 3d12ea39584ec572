// path_utils_win32.cpp - the full path and the current folder from the Windows API.
#include <windows.h>

#include "support/path_utils.h"

namespace tobrix::detail {

// Both path functions hand the caller's buffer straight to the Windows call and judge success from
// the returned length. Zero means failure, and a value that reaches the room given means the text
// did not fit.
bool CurrentFolder(char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity < 2) return false;
  const DWORD room = static_cast<DWORD>(capacity > kPathCapacity ? kPathCapacity - 1 : capacity - 1);
  const DWORD n = ::GetCurrentDirectoryW(room, reinterpret_cast<wchar_t*>(out));
  if (n == 0 || n >= room) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool SystemFullPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return false;
  // Limiting the size before the cast keeps a huge capacity from being truncated to a small DWORD.
  const DWORD room = static_cast<DWORD>(capacity > kPathCapacity ? kPathCapacity : capacity);
  const DWORD n = ::GetFullPathNameW(reinterpret_cast<const wchar_t*>(name), room,
                                     reinterpret_cast<wchar_t*>(out), nullptr);
  return n != 0 && n < room;
}

bool HasCurrentDrive() noexcept { return true; }

}  // namespace tobrix::detail
