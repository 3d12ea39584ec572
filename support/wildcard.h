// wildcard.h - "*" and "?" masks matched the way Windows users expect, folder-aware
// matching of whole paths, and the case-insensitive comparisons of names.
#pragma once

#include <cstddef>
#include <string_view>

namespace tobrix {

// After a leading "\\?\", the name contains "*" or "?"; false for a null name.
[[nodiscard]] bool HasWildcards(const char16_t* name) noexcept;
[[nodiscard]] bool HasWildcards(std::u16string_view name) noexcept;

// One character upper-cased by the platform's character mapping (CharUpperW on Windows;
// on POSIX the case fold of Latin-1, Latin Extended-A and -B, Greek and Cyrillic).
[[nodiscard]] char16_t UpperChar(char16_t c) noexcept;

// Whole-string comparison ignoring case under the user's locale: 0 when equal, otherwise
// negative or positive. Only equality is meaningful to callers, not the order. Null
// reads as "".
[[nodiscard]] int CompareNoCase(const char16_t* a, const char16_t* b) noexcept;
[[nodiscard]] int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept;

// The same over at most n characters of each: each string takes part with
// min(n, length + 1) characters, so 0 with n = length of a means b begins with a.
[[nodiscard]] int CompareNoCaseN(const char16_t* a, const char16_t* b, std::size_t n) noexcept;
[[nodiscard]] int CompareNoCaseN(std::u16string_view a, std::u16string_view b, std::size_t n) noexcept;

// True when name matches mask ("*" any run, "?" one character; "*.*", "*." and
// "*.ext" as Windows treats them; a "." in the mask also matches the end of the name).
// Characters compare exactly when caseSensitive, otherwise upper-cased. A null mask or
// name reads as "".
[[nodiscard]] bool MatchWildcard(const char16_t* mask, const char16_t* name, bool caseSensitive) noexcept;
[[nodiscard]] bool MatchWildcard(std::u16string_view mask, std::u16string_view name, bool caseSensitive);

// Path-mode match, case ignored: a mask naming a folder selects everything inside it; a
// wildcard mask with a folder also selects that folder's subfolders; a wildcard mask
// without a folder matches names anywhere; a mask without wildcards needs the same folder.
[[nodiscard]] bool MaskMatchesName(const char16_t* mask, const char16_t* name) noexcept;
[[nodiscard]] bool MaskMatchesName(std::u16string_view mask, std::u16string_view name);

namespace detail {
// Platform comparison of two whole zero-terminated strings of the given lengths.
int PlatformCompareNoCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                          std::size_t bLength) noexcept;
}  // namespace detail

}  // namespace tobrix
