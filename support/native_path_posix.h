// native_path_posix.h - the POSIX layer's form of an engine name: UTF-8 with "/" for
// every "\" (POSIX build only).
#pragma once

#include <string>
#include <string_view>

namespace tobrix {

// engineName as the POSIX system call wants it: UTF-8, each "\" turned into "/". A lone
// surrogate is written as its own code point (three bytes), as the UTF-8 encoder does.
[[nodiscard]] std::string ToNativePath(std::u16string_view engineName);

// The reverse, for names the system reports (directory entries, the current folder):
// UTF-8 to UTF-16 with each "/" turned into "\". Malformed bytes are decoded one byte
// at a time as Latin-1 so that no name is lost.
[[nodiscard]] std::u16string FromNativePath(std::string_view nativeName);

}  // namespace tobrix
