// text_convert_win32.cpp - code page conversion and precomposition by the Windows API.
#include <windows.h>

#include <climits>
#include <string>

#include "support/strings_lists.h"
#include "support/text_convert.h"

namespace tobrix::detail {
namespace {

// 0 has to be mapped by role here: CP_ACP is itself 0, so an unmapped 0 for OEM text would be read
// as the ANSI page.
UINT SystemCodePage(unsigned codePage, bool oem) noexcept {
  if (codePage != 0) return codePage;
  return oem ? CP_OEMCP : CP_ACP;
}

// The API counts in int, and a plain cast of a larger size could turn negative.
int ClampCount(std::size_t n) noexcept { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

// 0 passes through unchanged, so that PlatformOemToAnsi can recognise the system pair and
// SystemCodePage can pick the page by role later.
unsigned ResolveCodePage(unsigned requested, bool) noexcept { return requested; }

bool PlatformToWide(unsigned codePage, bool oem, const char* source, char16_t* out, std::size_t capacity) noexcept {
  // Length -1 converts the terminator too, so even "" gives a count of 1 and a result of 0 means
  // failure.
  return ::MultiByteToWideChar(SystemCodePage(codePage, oem), 0, source, -1, reinterpret_cast<wchar_t*>(out),
                               ClampCount(capacity)) != 0;
}

bool PlatformFromWide(unsigned codePage, bool oem, const char16_t* source, char* out, std::size_t capacity) noexcept {
  return ::WideCharToMultiByte(SystemCodePage(codePage, oem), 0, reinterpret_cast<const wchar_t*>(source), -1, out,
                               ClampCount(capacity), nullptr, nullptr) != 0;
}

void PlatformOemToAnsi(unsigned oemCodePage, unsigned ansiCodePage, const char* source, char* out,
                       std::size_t count) noexcept {
  if (count == 0) return;
  if (oemCodePage == 0 && ansiCodePage == 0) {
    (void)::OemToCharBuffA(source, out, static_cast<DWORD>(count > 0xFFFFFFFFu ? 0xFFFFFFFFu : count));
    return;
  }
  // Chosen code pages: through UTF-16, one character per byte as the system call does.
  for (std::size_t i = 0; i < count; ++i) {
    wchar_t wide = 0;
    char ansi[4] = {'?', 0, 0, 0};
    // A failed call leaves the "?" in place. With pages 437 and 1252, byte 0x82 becomes U+00E9 and
    // then 0xE9.
    if (::MultiByteToWideChar(SystemCodePage(oemCodePage, true), 0, source + i, 1, &wide, 1) == 1) {
      if (::WideCharToMultiByte(SystemCodePage(ansiCodePage, false), 0, &wide, 1, ansi, sizeof ansi, nullptr,
                                nullptr) != 1) {
        // A two-byte result has already overwritten ansi[0]; the output must stay at one byte per
        // input byte, so "?" is put back.
        ansi[0] = '?';
      }
    }
    out[i] = source[i] == 0 ? '\0' : ansi[0];
  }
}

bool PlatformPrecompose(const char16_t* source, char16_t* out, std::size_t capacity) noexcept {
  if (OsVersionNumber() < 0x600) return false;
  return ::FoldStringW(MAP_PRECOMPOSED, reinterpret_cast<const wchar_t*>(source), -1, reinterpret_cast<wchar_t*>(out),
                       ClampCount(capacity)) != 0;
}

}  // namespace tobrix::detail
