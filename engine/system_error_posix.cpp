// system_error_posix.cpp - errno as the last error code, strerror_r texts and their
// classification on POSIX systems.
#include "engine/system_error.h"

#include <cerrno>
#include <cstring>

namespace tobrix {
namespace {

// strerror_r comes in two shapes; both overloads make either one give a text pointer.
[[maybe_unused]] const char* ErrorTextResult(int result, const char* buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* ErrorTextResult(const char* result, const char*) noexcept { return result; }

}  // namespace

std::uint32_t GetLastSystemError() noexcept { return static_cast<std::uint32_t>(errno); }

void SetLastSystemError(std::uint32_t code) noexcept { errno = static_cast<int>(code); }

std::u16string SystemErrorText(std::uint32_t code) {
  if (code == 0) return {};
  char buffer[1024] = {};
  const int saved = errno;
  const char* text = ErrorTextResult(strerror_r(static_cast<int>(code), buffer, sizeof(buffer)), buffer);
  errno = saved;
  if (text == nullptr) return {};
  // The C library's messages are ASCII in the C locale; other bytes are decoded as UTF-8
  // where they form a valid sequence and shown as U+FFFD otherwise.
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < n && out.size() < 1023;) {
    unsigned char b = p[i];
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      cp = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      len = 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      cp = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      len = 3;
    }
    out.push_back(static_cast<char16_t>(cp));
    i += len;
  }
  return out;
}

SystemErrorKind ClassifySystemError(std::uint32_t code) noexcept {
  switch (static_cast<int>(code)) {
    case 0: return SystemErrorKind::kNone;
    case ENOENT: return SystemErrorKind::kFileNotFound;
    case ENOTDIR: return SystemErrorKind::kPathNotFound;
    case EACCES: case EPERM: case EROFS: return SystemErrorKind::kAccessDenied;
    case ETXTBSY: case EBUSY: return SystemErrorKind::kSharingViolation;
    case EAGAIN: case EDEADLK: return SystemErrorKind::kLockViolation;
    case ENOSPC: case EDQUOT: return SystemErrorKind::kDiskFull;
    case ELOOP: return SystemErrorKind::kStoppedAtLink;
    default: return SystemErrorKind::kOther;
  }
}

std::uint32_t SystemErrorOfKind(SystemErrorKind kind) noexcept {
  switch (kind) {
    case SystemErrorKind::kNone: return 0;
    case SystemErrorKind::kFileNotFound: return ENOENT;
    case SystemErrorKind::kPathNotFound: return ENOTDIR;
    case SystemErrorKind::kAccessDenied: return EACCES;
    case SystemErrorKind::kSharingViolation: return ETXTBSY;
    case SystemErrorKind::kLockViolation: return EAGAIN;
    // No errno means "no more files"; readdir's end is not an error there. ENODATA
    // stands in so that the value is distinct and non-zero.
    case SystemErrorKind::kNoMoreFiles: return ENODATA;
    case SystemErrorKind::kDiskFull: return ENOSPC;
    case SystemErrorKind::kStoppedAtLink: return ELOOP;
    case SystemErrorKind::kOther: return EIO;
  }
  return EIO;
}

void TellSystemInUse() noexcept {}

}  // namespace tobrix
