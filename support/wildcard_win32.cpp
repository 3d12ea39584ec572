// wildcard_win32.cpp - character mapping and locale collation from the Windows API.
#include <windows.h>

#include <climits>

#include "support/wildcard.h"

namespace tobrix {

char16_t UpperChar(char16_t c) noexcept {
  // CharUpperW takes a single character in the low word of its pointer argument.
  const ULONG_PTR mapped = reinterpret_cast<ULONG_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c))));
  return static_cast<char16_t>(mapped & 0xFFFF);
}

namespace detail {

int PlatformCompareNoCase(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) noexcept {
  if (aLength == 0 && bLength == 0) return 0;
  const int na = aLength > INT_MAX ? INT_MAX : static_cast<int>(aLength);
  const int nb = bLength > INT_MAX ? INT_MAX : static_cast<int>(bLength);
  const int result = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT,
                                      reinterpret_cast<const wchar_t*>(a), na, reinterpret_cast<const wchar_t*>(b), nb);
  if (result == 0) return aLength < bLength ? -1 : 1;  // the system could not compare: not equal
  return result - CSTR_EQUAL;
}

}  // namespace detail
}  // namespace tobrix
