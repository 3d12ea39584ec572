// strings_lists_win32.cpp - the system version and loading libraries from the system folder.
#include <windows.h>

#include "support/path_utils.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

// The system version is probed once and packed into one number, with 0x501 as the answer when the
// probe fails. Library loading builds a full path in the system folder and passes the handle
// around as a plain pointer, which the lookup and release functions cast back.
unsigned AskVersion() noexcept {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&info)) return 0x501;
#pragma GCC diagnostic pop
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0x501;
  // Version 6.1 gives 6 * 256 + 1 = 0x601, so versions compare as plain numbers while the minor
  // part stays below 256.
  return static_cast<unsigned>(info.dwMajorVersion * 256 + info.dwMinorVersion);
}

}  // namespace

unsigned OsVersionNumber() noexcept {
  static const unsigned version = AskVersion();  // one-time probe of the running system
  return version;
}

void* LoadFromSystemFolder(const char16_t* fileName) noexcept {
  char16_t folder[kPathCapacity];
  const UINT n = ::GetSystemDirectoryW(reinterpret_cast<wchar_t*>(folder), kPathCapacity);
  // When the buffer is too small, the call returns the size it needs, not a length.
  if (n == 0 || n >= kPathCapacity) return nullptr;
  char16_t full[kPathCapacity];
  JoinPath(folder, fileName, full, kPathCapacity);
  return reinterpret_cast<void*>(::LoadLibraryW(reinterpret_cast<const wchar_t*>(full)));
}

void FreeSystemLibrary(void* library) noexcept {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

void* SystemLibraryFunction(void* library, const char* name) noexcept {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace tobrix
