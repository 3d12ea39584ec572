// path_links.h - finds a symbolic link or junction standing in a relative path, so that
// nothing is created, written or stamped through a link someone placed in the destination.
#pragma once

#include <cstddef>
#include <string_view>

namespace tobrix {

// The length of the leading part of name that is a link (symbolic link or junction):
// the first of its folder components that is one, and with lastToo also the whole name;
// 0 when no component is a link. A component that does not exist, or is no folder, ends
// the search: nothing below it can exist. Separators are "\" and "/".
[[nodiscard]] std::size_t LinkInPath(std::u16string_view name, bool lastToo) noexcept;

}  // namespace tobrix
