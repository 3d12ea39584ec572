// volumes.h - names of the volume files of a split archive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tobrix {

// True when the extension of path (from the last dot of its name part) is ".zipx" or
// begins with ".zx", case ignored.
[[nodiscard]] bool IsZipxStyle(std::u16string_view path);

// Path with its extension replaced by the name of volume k (k < last volume number):
// "z" (or "zx" for a zipx-style path) and k + 1 with at least two digits. Cut to
// capacity - 1 characters like every path.
[[nodiscard]] std::u16string VolumeName(std::u16string_view path, std::uint32_t k);

}  // namespace tobrix
