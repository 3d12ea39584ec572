// strings_lists.cpp - bounded copies, numbers, progress and the text list.
#include "support/strings_lists.h"

#include <string>

namespace tobrix {
namespace {

// Bounded copying and appending share one template for both character widths, and number
// formatting ends in the same copy. TextList stores its strings back to back in a GrowArray and
// walks them by an index, so reading goes on correctly after the block has moved.
template <typename C>
void CopyBounded(C* out, const C* source, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  std::size_t i = 0;
  if (source != nullptr) {
    // Testing i + 1 keeps one place for the terminator: capacity 4 takes at most three characters.
    for (; i + 1 < capacity && source[i] != 0; ++i) out[i] = source[i];
  }
  out[i] = 0;
}

template <typename C>
void AppendBounded(C* out, const C* source, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  std::size_t used = 0;
  while (used < capacity && out[used] != 0) ++used;
  // No terminator was found within capacity, so there is no known end to append at.
  if (used >= capacity) return;
  CopyBounded(out + used, source, capacity - used);
}

}  // namespace

void CopyTextW(char16_t* out, const char16_t* source, std::size_t capacity) noexcept {
  CopyBounded(out, source, capacity);
}
void CopyText(char* out, const char* source, std::size_t capacity) noexcept { CopyBounded(out, source, capacity); }
void AppendTextW(char16_t* out, const char16_t* source, std::size_t capacity) noexcept {
  AppendBounded(out, source, capacity);
}
void AppendText(char* out, const char* source, std::size_t capacity) noexcept {
  AppendBounded(out, source, capacity);
}

std::int64_t ParseInt(std::u16string_view text) noexcept {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) i = 1;
  std::uint64_t value = 0;  // unsigned arithmetic wraps instead of overflowing
  for (; i < text.size() && IsDigitChar(text[i]); ++i) value = value * 10 + (text[i] - u'0');
  // "-12x" stops at x with value 12, and 0 - 12 wraps to the bit pattern of -12. The smallest
  // 64-bit value parses correctly this way too.
  return static_cast<std::int64_t>(negative ? 0 - value : value);
}

std::int64_t ParseInt(const char16_t* text) noexcept {
  return ParseInt(text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

void FormatInt(std::int64_t value, char16_t* out, std::size_t capacity) noexcept {
  char16_t digits[24];
  std::size_t n = 0;
  // Negating after the cast to unsigned avoids signed overflow for the smallest value, which has
  // no positive counterpart.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The digits come out lowest first and are reversed below; do-while makes 0 give one digit.
  do {
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char16_t text[26];
  std::size_t t = 0;
  if (value < 0) text[t++] = u'-';
  while (n > 0) text[t++] = digits[--n];
  text[t] = 0;
  CopyTextW(out, text, capacity);
}

int ProgressPercent(std::uint64_t part, std::uint64_t total) noexcept {
  // This test comes first, so part 5 of total 0 gives 100, while 0 of 0 reaches the next line and
  // gives 0.
  if (total < part) return 100;
  if (total == 0) return 0;
  // Wide arithmetic: part * 100 would overflow 64 bits for parts above 2^64 / 100.
  return static_cast<int>(static_cast<unsigned __int128>(part) * 100 / total);
}

void TextList::AddText(std::u16string_view text) {
  if (!text.empty() && text.data() >= text_.Data() && text.data() < text_.Data() + text_.Count()) {
    const std::u16string copy(text);  // a string of this list: the block may move
    AddText(std::u16string_view(copy));
    return;
  }
  const std::size_t first = text_.Add(text.size() + 1);
  // Data() must be read after Add, which may move the block.
  char16_t* place = text_.Data() + first;
  for (std::size_t i = 0; i < text.size(); ++i) place[i] = text[i];
  place[text.size()] = 0;
  // Counted last, so an Add that throws leaves the count as it was.
  ++count_;
}

void TextList::AddText(const char16_t* text) {
  AddText(text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

const char16_t* TextList::NextText() noexcept {
  if (readPosition_ >= text_.Count()) return nullptr;
  const char16_t* text = text_.Data() + readPosition_;
  // An empty string still occupies its terminator, so it is returned as "" and moves the position
  // by one.
  readPosition_ += TextLength(text) + 1;
  return text;
}

bool TextList::NextTextInto(char16_t* out, std::size_t capacity) noexcept {
  const char16_t* text = NextText();
  if (text == nullptr) return false;
  // A string cut by capacity is still used up; the next call returns the following one.
  CopyTextW(out, text, capacity);
  return true;
}

void TextList::ClearList() noexcept {
  readPosition_ = 0;
  count_ = 0;
  text_.Release();
}

}  // namespace tobrix
