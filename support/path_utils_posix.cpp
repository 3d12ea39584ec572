// path_utils_posix.cpp - the current folder and full paths on POSIX, as engine names
// (backslash separators); "." and ".." are resolved as the Windows call would.
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "support/native_path_posix.h"
#include "support/path_utils.h"
#include "support/text_buffer.h"

namespace tobrix::detail {
namespace {

// Both public functions build on CurrentFolderText, which asks getcwd for the folder and converts
// it to an engine name. CurrentFolder copies that text out, while SystemFullPath puts it before a
// relative name and then resolves the components as plain text, without asking the file system
// about them. Results that don't fit are refused, not cut.
bool CurrentFolderText(std::u16string& folder) {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    // Only ERANGE means the buffer was too small. It doubles from 256, and the last size tried is
    // 2^21 bytes, since 2^20 still passes this test.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  folder = FromNativePath(buffer);
  return !folder.empty();
}

}  // namespace

bool CurrentFolder(char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return false;
  out[0] = 0;
  try {
    std::u16string folder;
    // CopyText would cut a long folder silently, and a cut path names another folder, so the
    // length is tested first.
    if (!CurrentFolderText(folder) || folder.size() >= capacity || folder.size() >= kPathCapacity) return false;
    CopyText(out, capacity, folder);
    return true;
  } catch (const std::bad_alloc&) {  // the folder is unknown
    return false;
  }
}

bool SystemFullPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0 || name == nullptr) return false;
  try {
    std::u16string path(name);
    // A name that starts with a separator is already absolute; others are taken from the current
    // folder.
    if (!IsSeparator(path[0])) {
      std::u16string folder;
      if (!CurrentFolderText(folder)) return false;
      path = folder + u'\\' + path;
    }
    const bool trailing = IsSeparator(path.back());
    // Resolve the components; ".." at the root stays at the root.
    std::u16string full;
    std::size_t i = 0;
    while (i < path.size()) {
      while (i < path.size() && IsSeparator(path[i])) ++i;
      std::size_t end = i;
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      const std::u16string_view part(path.data() + i, end - i);
      if (part.empty() || part == u".") {
      } else if (part == u"..") {
        const std::size_t cut = full.rfind(u'\\');
        // For "\a\b\..\c", full grows to "\a\b", is cut back to "\a" and ends as "\a\c".
        full.resize(cut == std::u16string::npos ? 0 : cut);
      } else {
        full += u'\\';
        full += part;
      }
      i = end;
    }
    // "\a\.." leaves full empty and becomes "\"; a separator ending the input is kept.
    if (full.empty() || trailing) full += u'\\';
    if (full.size() >= capacity || full.size() >= kPathCapacity) return false;
    CopyText(out, capacity, full);
    return true;
  } catch (const std::bad_alloc&) {  // no answer
    return false;
  }
}

bool HasCurrentDrive() noexcept { return false; }

}  // namespace tobrix::detail
