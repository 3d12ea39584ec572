// system_error.h - the platform's last error code (get and set), its text, how it is
// classified, and telling the system that it is in use.
#pragma once

#include <cstdint>
#include <string>

namespace tobrix {

// The thread's last error code of the platform (GetLastError on Windows, errno on POSIX).
[[nodiscard]] std::uint32_t GetLastSystemError() noexcept;
// Sets the thread's last error code (SetLastError on Windows, errno on POSIX).
void SetLastSystemError(std::uint32_t code) noexcept;

// The system's text for an error code, at most 1,023 characters; empty for code 0 or
// when the system has no text for it. May hold several lines (CR and LF kept).
[[nodiscard]] std::u16string SystemErrorText(std::uint32_t code);

// What an error code means, for the few decisions callers take on the reason.
enum class SystemErrorKind {
  kNone,              // code 0
  kFileNotFound,      // ERROR_FILE_NOT_FOUND / ENOENT
  kPathNotFound,      // ERROR_PATH_NOT_FOUND / ENOTDIR
  kAccessDenied,      // ERROR_ACCESS_DENIED / EACCES, EPERM, EROFS
  kSharingViolation,  // ERROR_SHARING_VIOLATION / ETXTBSY
  kLockViolation,     // ERROR_LOCK_VIOLATION / EAGAIN, EDEADLK on a lock
  kNoMoreFiles,       // ERROR_NO_MORE_FILES
  kDiskFull,          // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL / ENOSPC, EDQUOT
  kStoppedAtLink,     // ERROR_STOPPED_ON_SYMLINK / ELOOP: a link stood where none may
  kOther,
};
[[nodiscard]] SystemErrorKind ClassifySystemError(std::uint32_t code) noexcept;
// A code of the given kind on this platform (for tests and for callers that set one).
[[nodiscard]] std::uint32_t SystemErrorOfKind(SystemErrorKind kind) noexcept;

// Tells the system that it is in use so that it does not go to sleep during a long run
// (SetThreadExecutionState(ES_SYSTEM_REQUIRED) on Windows; nothing on POSIX).
void TellSystemInUse() noexcept;

}  // namespace tobrix
