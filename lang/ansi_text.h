// ansi_text.h - the ANSI code page conversions the language block uses (key names, section
// words, 8-bit blocks), in one place.
#pragma once

#include <cstddef>

#ifndef TOBRIX_LANG_LATIN1_STANDIN
#include "support/text_convert.h"
#endif

namespace tobrix {

inline bool BlockAnsiToWide(const char* source, char16_t* output, std::size_t capacity) {
#ifndef TOBRIX_LANG_LATIN1_STANDIN
  return AnsiToWide(source, output, capacity);
#else
  if (capacity == 0) return false;
  std::size_t i = 0;
  for (; source[i] != 0 && i + 1 < capacity; ++i) output[i] = static_cast<unsigned char>(source[i]);
  output[i] = 0;
  return source[i] == 0;
#endif
}

inline bool BlockWideToAnsi(const char16_t* source, char* output, std::size_t capacity) {
#ifndef TOBRIX_LANG_LATIN1_STANDIN
  return WideToAnsi(source, output, capacity);
#else
  if (capacity == 0) return false;
  std::size_t i = 0;
  for (; source[i] != 0 && i + 1 < capacity; ++i) output[i] = source[i] < 256 ? static_cast<char>(source[i]) : '?';
  output[i] = 0;
  return source[i] == 0;
#endif
}

}  // namespace tobrix
