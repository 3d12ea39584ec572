// native_path_posix.cpp - engine names to and from the POSIX system's UTF-8 names.
#include "support/native_path_posix.h"

#include "support/text_convert.h"

namespace tobrix {

std::string ToNativePath(std::u16string_view engineName) {
  std::string native = WideToUtf8(engineName);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::u16string FromNativePath(std::string_view nativeName) {
  std::u16string out;
  out.reserve(nativeName.size());
  std::size_t i = 0;
  while (i < nativeName.size()) {
    // Decode one well-formed character at a time; a byte that does not start one is
    // taken as Latin-1 so that the name survives.
    std::size_t end = i + 1;
    const auto b = static_cast<unsigned char>(nativeName[i]);
    const std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    std::u16string piece;
    if (length != 0 && i + length <= nativeName.size() && Utf8Valid(nativeName.substr(i, length))) {
      piece = Utf8ToWide(nativeName.substr(i, length));
      end = i + length;
    }
    if (piece.empty()) {  // malformed, or beyond U+10FFFF
      piece.assign(1, static_cast<char16_t>(b));
      end = i + 1;
    }
    for (char16_t& c : piece) {
      if (c == u'/') c = u'\\';
    }
    out += piece;
    i = end;
  }
  return out;
}

}  // namespace tobrix
