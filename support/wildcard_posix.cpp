// wildcard_posix.cpp - character mapping and case-insensitive comparison on POSIX by the
// generated simple upper-case table (the whole BMP, one-to-one mappings only).
#include <algorithm>

#include "support/code_page_tables.h"
#include "support/wildcard.h"

namespace tobrix {

char16_t UpperChar(char16_t c) noexcept {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  const UpperPair* end = kUpperPairs + kUpperPairCount;
  const UpperPair* it = std::lower_bound(kUpperPairs, end, c, [](const UpperPair& p, char16_t v) { return p.lower < v; });
  return (it != end && it->lower == c) ? it->upper : c;
}

namespace detail {

int PlatformCompareNoCase(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) noexcept {
  const std::size_t n = std::min(aLength, bLength);
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ua = UpperChar(a[i]);
    const char16_t ub = UpperChar(b[i]);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

}  // namespace detail
}  // namespace tobrix
