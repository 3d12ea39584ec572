// wildcard.cpp - mask matching and the bounded case-insensitive comparisons; the
// character mapping and the whole-string comparison come from the platform files.
#include "support/wildcard.h"

#include <string>

#include "support/path_utils.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

const char16_t kEmpty[1] = {0};

const char16_t* OrEmpty(const char16_t* s) noexcept { return s != nullptr ? s : kEmpty; }

bool SameChar(char16_t a, char16_t b, bool caseSensitive) noexcept {
  return a == b || (!caseSensitive && UpperChar(a) == UpperChar(b));
}

const char16_t* FindChar(const char16_t* s, char16_t c) noexcept {
  for (; *s != 0; ++s) {
    if (*s == c) return s;
  }
  return nullptr;
}

// Declared ahead because the matcher is mutually recursive: MatchFrom hands a "*" to MatchStar,
// which comes back through MatchAnySplit.
bool MatchFrom(const char16_t* mask, const char16_t* name, bool caseSensitive) noexcept;

// Tries the rest of the mask against every non-empty rest of the name.
bool MatchAnySplit(const char16_t* rest, const char16_t* name, bool caseSensitive) noexcept {
  for (; *name != 0; ++name) {
    if (MatchFrom(rest, name, caseSensitive)) return true;
  }
  return false;
}

// What follows a "*" whose remaining mask is rest, against the name from name on.
bool MatchStar(const char16_t* rest, const char16_t* name, bool caseSensitive) noexcept {
  if (rest[0] == 0) return true;
  // "*.*" also takes names without a dot, such as "README".
  if (rest[0] == u'.' && rest[1] == u'*' && rest[2] == 0) return true;
  const char16_t* dot = FindChar(name, u'.');
  // "*." accepts "README" and "README." but not "a.b", where text follows the first dot.
  if (rest[0] == u'.' && rest[1] == 0) return dot == nullptr || dot[1] == 0;
  if (rest[0] == u'.') {
    // A name without a dot can still match, since a mask dot may stand for nothing before a
    // backslash: "*.\b" matches "dir\b".
    if (dot == nullptr) return MatchAnySplit(rest, name, caseSensitive);
    // With a literal extension and a single dot left in the name, one comparison decides. It goes
    // through CompareNoCase when case is ignored, not through SameChar.
    const bool restHasWildcards = FindChar(rest + 1, u'*') != nullptr || FindChar(rest + 1, u'?') != nullptr;
    if (!restHasWildcards && FindChar(dot + 1, u'.') == nullptr) {
      return caseSensitive ? std::u16string_view(rest + 1) == std::u16string_view(dot + 1)
                           : CompareNoCase(rest + 1, dot + 1) == 0;
    }
    // Several dots, or wildcards after the dot, need every split from the first dot on: "*.gz" on
    // "a.tar.gz" fails at ".tar.gz" and succeeds at ".gz".
    return MatchAnySplit(rest, dot, caseSensitive);
  }
  return MatchAnySplit(rest, name, caseSensitive);
}

bool MatchFrom(const char16_t* mask, const char16_t* name, bool caseSensitive) noexcept {
  for (;;) {
    const char16_t m = *mask;
    const char16_t n = *name;
    // Tested before the end of the name, so "abc*" still matches "abc". MatchStar settles the rest
    // and the loop is not resumed.
    if (m == u'*') return MatchStar(mask + 1, name, caseSensitive);
    if (m == 0) return n == 0;
    if (m == u'?') {
      if (n == 0) return false;
      ++mask;
      ++name;
      continue;
    }
    // The test of n keeps name from stepping past its terminator.
    if (n != 0 && SameChar(m, n, caseSensitive)) {
      ++mask;
      ++name;
      continue;
    }
    // Only the mask advances: "readme." matches "readme", and "dir.\a" matches "dir\a".
    if (m == u'.' && (n == 0 || n == u'\\')) {
      ++mask;
      continue;
    }
    return false;
  }
}

}  // namespace

bool HasWildcards(const char16_t* name) noexcept {
  if (name == nullptr) return false;
  // The null test must come first, because building a view from a pointer reads the string.
  return HasWildcards(std::u16string_view(name));
}

bool HasWildcards(std::u16string_view name) noexcept {
  // The "?" of the prefix is no wildcard and would otherwise make every such path look like a
  // mask.
  if (name.substr(0, 4) == u"\\\\?\\") name.remove_prefix(4);
  return name.find_first_of(u"*?") != std::u16string_view::npos;
}

int CompareNoCase(const char16_t* a, const char16_t* b) noexcept {
  a = OrEmpty(a);
  b = OrEmpty(b);
  return detail::PlatformCompareNoCase(a, TextLength(a), b, TextLength(b));
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  return detail::PlatformCompareNoCase(a.data(), a.size(), b.data(), b.size());
}

int CompareNoCaseN(const char16_t* a, const char16_t* b, std::size_t n) noexcept {
  a = OrEmpty(a);
  b = OrEmpty(b);
  // A string shorter than n takes part with its terminator; the platform comparison of
  // counted strings sees that as the shorter string ending first.
  std::size_t aLength = 0;
  while (aLength < n && a[aLength] != 0) ++aLength;
  // The bound is tested before the character, so nothing at or beyond n is read. "ab" and "abc"
  // are equal for n = 2, but for n = 3 the lengths 2 and 3 make them differ.
  std::size_t bLength = 0;
  while (bLength < n && b[bLength] != 0) ++bLength;
  return detail::PlatformCompareNoCase(a, aLength, b, bLength);
}

int CompareNoCaseN(std::u16string_view a, std::u16string_view b, std::size_t n) noexcept {
  return detail::PlatformCompareNoCase(a.data(), a.size() < n ? a.size() : n, b.data(), b.size() < n ? b.size() : n);
}

bool MatchWildcard(const char16_t* mask, const char16_t* name, bool caseSensitive) noexcept {
  return MatchFrom(OrEmpty(mask), OrEmpty(name), caseSensitive);
}

bool MatchWildcard(std::u16string_view mask, std::u16string_view name, bool caseSensitive) {
  // The matcher stops at a zero unit, which a view need not have, so both are copied. A zero
  // inside a view ends its text there.
  const std::u16string m(mask), n(name);
  return MatchWildcard(m.c_str(), n.c_str(), caseSensitive);
}

// Tries the mask first as a whole path or enclosing folder, then by where its wildcards stand: in
// the folder, only in the last part, or nowhere.
bool MaskMatchesName(const char16_t* mask, const char16_t* name) noexcept {
  mask = OrEmpty(mask);
  name = OrEmpty(name);
  const std::size_t maskLength = TextLength(mask);
  if (CompareNoCaseN(name, mask, maskLength) == 0) {
    // Equality under a locale does not prove equal lengths, so the name is measured before
    // name[maskLength] is read. Mask "src" takes "src\a.c" here, but not "src2\a.c", where "2"
    // follows.
    std::size_t nameLength = 0;
    while (nameLength < maskLength && name[nameLength] != 0) ++nameLength;
    if (nameLength == maskLength && (name[maskLength] == 0 || IsSeparator(name[maskLength]))) return true;
  }
  char16_t maskFolder[kPathCapacity];
  char16_t nameFolder[kPathCapacity];
  FolderPart(mask, maskFolder, kPathCapacity);
  FolderPart(name, nameFolder, kPathCapacity);
  // A wildcard in the folder part rules out comparing folders as text, so the full paths are
  // matched and "*" may run across separators.
  if (HasWildcards(maskFolder)) return MatchWildcard(mask, name, false);
  if (HasWildcards(mask)) {
    const std::size_t folderLength = TextLength(maskFolder);
    // The folder is compared only as a prefix, which lets subfolders in; an empty one accepts any
    // folder. The last parts are then matched on their own.
    if (folderLength == 0 || CompareNoCaseN(nameFolder, maskFolder, folderLength) == 0) {
      return MatchWildcard(NameStart(mask), NameStart(name), false);
    }
    return false;
  }
  // Even without wildcards the last parts go through MatchWildcard, which keeps its rule that a
  // final mask dot matches the end of the name.
  if (CompareNoCase(maskFolder, nameFolder) == 0) return MatchWildcard(NameStart(mask), NameStart(name), false);
  return false;
}

bool MaskMatchesName(std::u16string_view mask, std::u16string_view name) {
  const std::u16string m(mask), n(name);
  return MaskMatchesName(m.c_str(), n.c_str());
}

}  // namespace tobrix
