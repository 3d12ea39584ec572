// path_utils.cpp - the string rules of path_utils.h; the system is asked only through
// the detail:: functions of the platform files.
#include "support/path_utils.h"

#include "support/strings_lists.h"

namespace tobrix {
namespace {

// Splits and rebuilds zero-terminated UTF-16 paths in caller buffers. Most of it is plain string
// work around one boundary, the one NameStart finds: cutting to the folder, finding an extension
// and replacing a name all start there. Functions that assemble a result do so in a local scratch
// array and copy it out last, so the output may overlap the input. Only ExpandFullPath and
// ToLongPath ask the platform, through detail::, and the first falls back on the second. The
// string overloads at the end wrap the buffer forms by way of PathBuffer.
const char16_t kEmpty[1] = {0};

// The substitute has static storage, so a pointer derived from it, such as NameStart(nullptr),
// stays valid after the call.
const char16_t* OrEmpty(const char16_t* s) noexcept { return s != nullptr ? s : kEmpty; }

// A caller buffer for a string convenience form: the input cut to 2,047 characters.
struct PathBuffer {
  char16_t text[kPathCapacity];
  explicit PathBuffer(std::u16string_view s) noexcept { CopyText(text, kPathCapacity, s); }
  // Only the first unit is set; that is enough for an output buffer to read as "" if nothing is
  // written to it.
  PathBuffer() noexcept { text[0] = 0; }
};

}  // namespace

bool StartsWithDrive(const char16_t* path) noexcept {
  path = OrEmpty(path);
  // The order of the tests matters: path[1] is read only once path[0] is known to be a letter and
  // so not the terminator.
  return IsAsciiLetter(path[0]) && path[1] == u':';
}

bool IsAbsolutePath(const char16_t* path) noexcept {
  path = OrEmpty(path);
  if (path[0] == u'\\' && path[1] == u'\\') return true;
  // "C:a" fails here: without the separator it is relative to the drive's current folder.
  return StartsWithDrive(path) && IsSeparator(path[2]);
}

const char16_t* NameStart(const char16_t* path) noexcept {
  path = OrEmpty(path);
  // The drive only sets the default; any later separator overrides it. "C:a.txt" gives offset 2,
  // "C:\a.txt" offset 3.
  const char16_t* start = StartsWithDrive(path) ? path + 2 : path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (IsSeparator(*p)) start = p + 1;
  }
  return start;
}

char16_t* NameStart(char16_t* path) noexcept {
  if (path == nullptr) return nullptr;
  // The cast selects the const overload; without it this would call itself forever. Null is
  // handled first because the const form would answer with a pointer into kEmpty, which cannot be
  // subtracted from path.
  return path + (NameStart(static_cast<const char16_t*>(path)) - path);
}

const char16_t* LastChar(const char16_t* path) noexcept {
  path = OrEmpty(path);
  const std::size_t n = TextLength(path);
  return n == 0 ? path : path + n - 1;
}

char16_t* LastChar(char16_t* path) noexcept {
  if (path == nullptr) return nullptr;
  return path + (LastChar(static_cast<const char16_t*>(path)) - path);
}

void AppendSeparator(char16_t* path, std::size_t capacity) noexcept {
  if (path == nullptr) return;
  const std::size_t n = TextLength(path);
  // The 2 is the backslash plus the terminator: with capacity 2048, a path of 2046 characters
  // still gets its separator and one of 2047 is left as it is.
  if (n == 0 || path[n - 1] == u'\\' || n + 2 > capacity) return;
  path[n] = u'\\';
  path[n + 1] = 0;
}

void JoinPath(const char16_t* folder, const char16_t* name, char16_t* out, std::size_t capacity) noexcept {
  folder = OrEmpty(folder);
  name = OrEmpty(name);
  char16_t joined[kPathCapacity];
  CopyTextW(joined, folder, kPathCapacity);
  // "C:" joined with "a" must stay "C:a"; a backslash would turn a drive-relative name into one at
  // the root.
  const bool bareDrive = StartsWithDrive(joined) && joined[2] == 0;
  if (!bareDrive) AppendSeparator(joined, kPathCapacity);
  AppendTextW(joined, name, kPathCapacity);
  CopyTextW(out, joined, capacity);
}

void FolderPart(const char16_t* path, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  path = OrEmpty(path);
  // path has to be non-null by now, so that both pointers lie in the same string.
  const std::size_t n = static_cast<std::size_t>(NameStart(path) - path);
  CopyText(out, capacity, std::u16string_view(path, n));
}

void CutToFolder(char16_t* path) noexcept {
  if (path == nullptr) return;
  char16_t* name = NameStart(path);
  *name = 0;
  // Without a folder part there is no character before the name to look at.
  if (name == path) return;
  char16_t* before = name - 1;
  if (!IsSeparator(*before)) return;  // "C:a" keeps "C:"
  // Keep the separator of a root: "\" alone or "C:\".
  if (before == path) return;
  // In "C:\a" the separator is at index 2 and stays; in "C:\dir\a" it is at index 6 and goes.
  if (before == path + 2 && StartsWithDrive(path)) return;
  *before = 0;
}

const char16_t* ExtensionOf(const char16_t* path) noexcept {
  if (path == nullptr) return nullptr;
  const char16_t* dot = nullptr;
  // Starting at the name keeps a dot in a folder out of it: "dir.x\file" has no extension.
  for (const char16_t* p = NameStart(path); *p != 0; ++p) {
    if (*p == u'.') dot = p;
  }
  return dot;
}

char16_t* ExtensionOf(char16_t* path) noexcept {
  const char16_t* dot = ExtensionOf(static_cast<const char16_t*>(path));
  return dot == nullptr ? nullptr : path + (dot - path);
}

void ReplaceExtension(char16_t* path, const char16_t* extension, std::size_t capacity) noexcept {
  if (path == nullptr || path[0] == 0) return;
  // The cut happens even for a null extension, which therefore just strips: "a.tar.gz" becomes
  // "a.tar", and with "zip" it becomes "a.tar.zip".
  if (char16_t* dot = ExtensionOf(path)) *dot = 0;
  if (extension != nullptr) {
    AppendTextW(path, u".", capacity);
    AppendTextW(path, extension, capacity);
  }
}

void ReplaceName(char16_t* path, const char16_t* name, std::size_t capacity) noexcept {
  if (path == nullptr) return;
  char16_t* start = NameStart(path);
  const std::size_t used = static_cast<std::size_t>(start - path);
  // Also keeps capacity - used below from wrapping around.
  if (used >= capacity) return;
  char16_t copy[kPathCapacity];  // name may lie inside path
  CopyTextW(copy, name, kPathCapacity);
  CopyTextW(start, copy, capacity - used);
}

void RootPart(const char16_t* path, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  path = OrEmpty(path);
  if (StartsWithDrive(path)) {
    const char16_t root[4] = {path[0], u':', u'\\', 0};
    CopyTextW(out, root, capacity);
    return;
  }
  if (path[0] == u'\\' && path[1] == u'\\') {
    const char16_t* server = path + 2;
    const char16_t* p = server;
    while (*p != 0 && *p != u'\\') ++p;
    if (*p == u'\\') {
      ++p;
      while (*p != 0 && *p != u'\\') ++p;
      // Counts the backslash after the share if there is one: "\\srv\share\dir" gives 12
      // characters. A root that does not fit becomes "" because a cut one would name another
      // place.
      const std::size_t n = static_cast<std::size_t>(p - path) + (*p == u'\\' ? 1 : 0);
      if (n < capacity) {
        CopyText(out, capacity, std::u16string_view(path, n));
      } else {
        out[0] = 0;
      }
      return;
    }
  }
  out[0] = 0;
}

void ToBackslashes(const char16_t* source, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  source = OrEmpty(source);
  std::size_t i = 0;
  // Each unit is read before the same index is written, which is what allows working in place.
  for (; i + 1 < capacity && source[i] != 0; ++i) out[i] = source[i] == u'/' ? u'\\' : source[i];
  out[i] = 0;
}

void SanitizeName(char16_t* name) noexcept {
  if (name == nullptr) return;
  for (std::size_t i = 0; name[i] != 0; ++i) {
    const char16_t c = name[i];
    // Separators are not touched, so a whole path can be passed: "C:\a:b" becomes "C:\a_b".
    if (c < 32 || c == u'?' || c == u'*' || c == u'<' || c == u'>' || c == u'|' || c == u'"' ||
        (c == u':' && i >= 2)) {
      name[i] = u'_';
    }
  }
}

const char16_t* SafeRelativeName(const char16_t* name, char16_t* out, std::size_t capacity) noexcept {
  name = OrEmpty(name);
  // After the last parent-folder group ("\..\" with any separators).
  const char16_t* s = name;
  // The last group wins, and because p moves one unit at a time, groups sharing a separator are
  // found too: "a\..\..\b" gives "b".
  for (const char16_t* p = name; *p != 0; ++p) {
    if (IsSeparator(p[0]) && p[1] == u'.' && p[2] == u'.' && IsSeparator(p[3])) s = p + 4;
  }
  // Repeats until a round removes nothing, since dropping one prefix can uncover another:
  // "C:\D:\x" becomes "D:\x", then "x".
  while (*s != 0) {
    const char16_t* t = s;
    if (t[0] != 0 && t[1] == u':') t += 2;
    // Server and share are skipped only if a separator follows the share; otherwise just the
    // leading separators go, so "\\srv\share" leaves "srv\share".
    if (IsSeparator(t[0]) && IsSeparator(t[1])) {
      const char16_t* p = t + 2;
      while (*p != 0 && !IsSeparator(*p)) ++p;
      if (*p != 0) {
        ++p;
        while (*p != 0 && !IsSeparator(*p)) ++p;
        if (*p != 0) t = p + 1;
      }
    }
    // t advances only past a separator, so dots that belong to a name survive: ".\.profile" gives
    // ".profile".
    for (const char16_t* p = t; *p == u'.' || IsSeparator(*p); ++p) {
      if (IsSeparator(*p)) t = p + 1;
    }
    if (t == s) break;
    s = t;
  }
  // A bare ".." has no separator for the loop to stop at, so it is dropped here and leaves "".
  if (s[0] == u'.' && s[1] == u'.' && s[2] == 0) s += 2;
  if (out != nullptr && capacity != 0) {
    // s points into name, which out may overlap. In that case the result has to be read from out,
    // as the returned position refers to the text before the copy.
    char16_t kept[kPathCapacity];
    CopyTextW(kept, s, kPathCapacity);
    CopyTextW(out, kept, capacity);
  }
  return s;
}

void ExpandFullPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  if (name == nullptr || name[0] == 0) {
    out[0] = 0;
    return;
  }
  char16_t full[kPathCapacity];
  bool ok = detail::SystemFullPath(name, full, kPathCapacity);
  if (!ok) {
    char16_t longName[kPathCapacity];
    // longName is read only if ToLongPath succeeded, as its content is unspecified otherwise.
    ok = ToLongPath(name, longName, kPathCapacity) && detail::SystemFullPath(longName, full, kPathCapacity);
  }
  if (ok) {
    CopyTextW(out, full, capacity);
  } else if (out != name) {
    CopyTextW(out, name, capacity);
  }
}

bool ToLongPath(const char16_t* path, char16_t* out, std::size_t capacity) noexcept {
  if (path == nullptr || path[0] == 0 || out == nullptr || capacity == 0) return false;
  const std::size_t length = TextLength(path);
  char16_t built[kPathCapacity * 2];
  // put does no checking of its own, so each branch must pass its complete length here first. The
  // limit is the smaller of out and built, with one unit for the terminator.
  const auto fits = [&](std::size_t n) { return n + 1 <= capacity && n + 1 <= sizeof built / sizeof built[0]; };
  std::size_t n = 0;
  const auto put = [&](const char16_t* s, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) built[n + i] = s[i];
    n += count;
  };
  if (IsAbsolutePath(path) && StartsWithDrive(path)) {
    if (!fits(4 + length)) return false;
    put(u"\\\\?\\", 4);
    put(path, length);
  } else if (path[0] == u'\\' && path[1] == u'\\') {
    // One of the two leading backslashes is dropped: "\\srv\s" (7 characters) becomes
    // "\\?\UNC\srv\s" (7 + 6 = 13).
    if (!fits(7 + length - 1)) return false;
    put(u"\\\\?\\UNC", 7);
    put(path + 1, length - 1);
  } else {
    if (!detail::HasCurrentDrive()) return false;
    char16_t current[kPathCapacity];
    if (!detail::CurrentFolder(current, kPathCapacity)) return false;
    const std::size_t currentLength = TextLength(current);
    if (currentLength == 0 || currentLength >= kPathCapacity) return false;
    // A rooted name takes just the drive, the first two characters of the current folder: "\dir"
    // under "C:\work" becomes "\\?\C:\dir".
    if (IsSeparator(path[0])) {
      if (currentLength < 2 || !fits(4 + 2 + length)) return false;
      put(u"\\\\?\\", 4);
      put(current, 2);
      put(path, length);
    } else {
      AppendSeparator(current, kPathCapacity);
      const char16_t* rest = path;
      // Windows does not resolve "." in the extended form, so a leading ".\" has to go before
      // joining.
      if (rest[0] == u'.' && IsSeparator(rest[1])) rest += 2;
      // Measured again because AppendSeparator may have added a character.
      const std::size_t folderLength = TextLength(current);
      const std::size_t restLength = TextLength(rest);
      if (!fits(4 + folderLength + restLength)) return false;
      put(u"\\\\?\\", 4);
      put(current, folderLength);
      put(rest, restLength);
    }
  }
  built[n] = 0;
  CopyTextW(out, built, capacity);
  return true;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  PathBuffer f(folder), n(name), out;
  JoinPath(f.text, n.text, out.text, kPathCapacity);
  return out.text;
}

std::u16string FolderPart(std::u16string_view path) {
  PathBuffer p(path), out;
  FolderPart(p.text, out.text, kPathCapacity);
  return out.text;
}

std::u16string NamePart(std::u16string_view path) {
  PathBuffer p(path);
  // The returned string is built from the local buffer before that buffer goes away.
  return NameStart(static_cast<const char16_t*>(p.text));
}

std::u16string SafeRelativeName(std::u16string_view name) {
  PathBuffer n(name);
  return SafeRelativeName(n.text, nullptr, 0);
}

std::u16string ExpandFullPath(std::u16string_view name) {
  PathBuffer n(name), out;
  ExpandFullPath(n.text, out.text, kPathCapacity);
  return out.text;
}

std::u16string ToLongPath(std::u16string_view path) {
  PathBuffer p(path), out;
  if (!ToLongPath(p.text, out.text, kPathCapacity)) return {};
  return out.text;
}

}  // namespace tobrix
