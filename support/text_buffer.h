// text_buffer.h - bounded copies into caller-owned UTF-16 buffers: every copy takes a
// capacity in characters (terminator included), cuts what does not fit and terminates.
#pragma once

#include <cstddef>
#include <string_view>

namespace tobrix {

// Length of a zero-terminated UTF-16 string; 0 for a null pointer.
[[nodiscard]] inline std::size_t TextLength(const char16_t* text) noexcept {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Copies source into dest, cut to capacity - 1 characters, always terminated.
// Capacity 0 writes nothing. Source and dest may overlap (memmove semantics).
inline void CopyText(char16_t* dest, std::size_t capacity, std::u16string_view source) noexcept {
  if (capacity == 0 || dest == nullptr) return;
  std::size_t n = source.size() < capacity - 1 ? source.size() : capacity - 1;
  if (n > 0 && dest != source.data()) {
    if (dest < source.data()) {
      for (std::size_t i = 0; i < n; ++i) dest[i] = source[i];
    } else {
      for (std::size_t i = n; i-- > 0;) dest[i] = source[i];
    }
  }
  dest[n] = 0;
}

// Appends source to the zero-terminated text in dest, cut to the capacity.
inline void AppendText(char16_t* dest, std::size_t capacity, std::u16string_view source) noexcept {
  if (capacity == 0 || dest == nullptr) return;
  std::size_t used = TextLength(dest);
  if (used >= capacity) return;
  CopyText(dest + used, capacity - used, source);
}

}  // namespace tobrix
