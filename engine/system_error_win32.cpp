// system_error_win32.cpp - GetLastError/SetLastError, FormatMessageW texts, their
// classification and SetThreadExecutionState on Windows.
#include "engine/system_error.h"

#include <windows.h>

namespace tobrix {
namespace {

// winerror.h of mingw-w64 lacks it.
constexpr DWORD kErrorStoppedOnSymlink = 681;

}  // namespace

std::uint32_t GetLastSystemError() noexcept { return GetLastError(); }

void SetLastSystemError(std::uint32_t code) noexcept { SetLastError(code); }

std::u16string SystemErrorText(std::uint32_t code) {
  if (code == 0) return {};
  // FormatMessageW may overwrite the thread's last error, so the value is put back before either
  // return below; a caller can fetch the text and still read the code that failed.
  const DWORD saved = GetLastError();
  wchar_t buffer[1024] = {};
  // System messages can hold inserts such as %1. No argument array is passed, so they must stay in
  // the text unexpanded.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 1024, nullptr);
  SetLastError(saved);
  if (n == 0) return {};
  if (n > 1023) n = 1023;
  // wchar_t is 16 bits wide on Windows, so the buffer can be read as char16_t; n leaves out the
  // terminator.
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

SystemErrorKind ClassifySystemError(std::uint32_t code) noexcept {
  switch (code) {
    case 0: return SystemErrorKind::kNone;
    case ERROR_FILE_NOT_FOUND: return SystemErrorKind::kFileNotFound;
    case ERROR_PATH_NOT_FOUND: return SystemErrorKind::kPathNotFound;
    case ERROR_ACCESS_DENIED: return SystemErrorKind::kAccessDenied;
    case ERROR_SHARING_VIOLATION: return SystemErrorKind::kSharingViolation;
    case ERROR_LOCK_VIOLATION: return SystemErrorKind::kLockViolation;
    case ERROR_NO_MORE_FILES: return SystemErrorKind::kNoMoreFiles;
    // Two codes share this kind, so a round trip can change the code: ERROR_HANDLE_DISK_FULL comes
    // back from SystemErrorOfKind as ERROR_DISK_FULL.
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return SystemErrorKind::kDiskFull;
    case kErrorStoppedOnSymlink: return SystemErrorKind::kStoppedAtLink;
    default: return SystemErrorKind::kOther;
  }
}

std::uint32_t SystemErrorOfKind(SystemErrorKind kind) noexcept {
  switch (kind) {
    case SystemErrorKind::kNone: return 0;
    case SystemErrorKind::kFileNotFound: return ERROR_FILE_NOT_FOUND;
    case SystemErrorKind::kPathNotFound: return ERROR_PATH_NOT_FOUND;
    case SystemErrorKind::kAccessDenied: return ERROR_ACCESS_DENIED;
    case SystemErrorKind::kSharingViolation: return ERROR_SHARING_VIOLATION;
    case SystemErrorKind::kLockViolation: return ERROR_LOCK_VIOLATION;
    case SystemErrorKind::kNoMoreFiles: return ERROR_NO_MORE_FILES;
    case SystemErrorKind::kDiskFull: return ERROR_DISK_FULL;
    case SystemErrorKind::kStoppedAtLink: return kErrorStoppedOnSymlink;
    // ClassifySystemError has no case for this code, so its default turns it back into kOther.
    case SystemErrorKind::kOther: return ERROR_GEN_FAILURE;
  }
  // Reached only by a value outside the enumerators.
  return ERROR_GEN_FAILURE;
}

// Without ES_CONTINUOUS the call only restarts the idle timer once, so a long run has to repeat
// it.
void TellSystemInUse() noexcept { SetThreadExecutionState(ES_SYSTEM_REQUIRED); }

}  // namespace tobrix
