// path_links.cpp - the component-by-component link search of path_links.h over the
// attribute look-up of the file-system layer (which never follows a link itself).
#include "support/path_links.h"

#include "support/file_system.h"

namespace tobrix {
namespace {

bool IsSep(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

}  // namespace

std::size_t LinkInPath(std::u16string_view name, bool lastToo) noexcept {
  if (name.size() >= kFileNameCapacity) name = name.substr(0, kFileNameCapacity - 1);
  std::size_t end = 0;
  while (end < name.size()) {
    std::size_t next = end;
    while (next < name.size() && !IsSep(name[next])) ++next;
    const bool last = next == name.size();
    if (last && !lastToo) return 0;
    // A separator at the start (or doubled) adds no component of its own.
    if (next > 0 && !IsSep(name[next - 1])) {
      const std::uint32_t attributes = ReadAttributes(name.substr(0, next));
      if (attributes == kInvalidFileAttributes) return 0;
      if (IsLinkAttr(attributes)) return next;
      if (!IsFolderAttr(attributes)) return 0;
    }
    end = next + 1;
  }
  return 0;
}

}  // namespace tobrix
