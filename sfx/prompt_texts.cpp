// prompt_texts.cpp - the path, size and time texts of the replace question.
#include "sfx/prompt_texts.h"

namespace tobrix {
namespace {

// The blank goes in even when a part is empty, so two empty parts give one blank rather than an
// empty text.
std::u16string Joined(std::u16string_view first, std::u16string_view second) {
  std::u16string text;
  text.reserve(first.size() + 1 + second.size());
  text.append(first);
  text.push_back(u' ');
  text.append(second);
  return text;
}

}  // namespace

std::u16string ReplaceDisplayPath(std::u16string_view path) {
  std::u16string shown(path);
  for (char16_t& c : shown) {
    if (c == u'/') c = u'\\';
  }
  return shown;
}

std::u16string DateTimeText(std::u16string_view date, std::u16string_view time) { return Joined(date, time); }

ReplaceLabels ComposeReplaceLabels(const ReplaceFacts& facts, std::u16string_view bytesWord,
                                   std::u16string_view modifiedOnWord) {
  ReplaceLabels labels;
  if (!facts.found) return labels;
  labels.existingTime = Joined(modifiedOnWord, facts.existingTime);
  if (!facts.existingIsFolder) labels.existingSize = Joined(facts.existingSize, bytesWord);
  labels.archivedTime = Joined(modifiedOnWord, facts.archivedTime);
  // An existing file with an archived size of 0 still gets its "0" and the bytes word; only an
  // existing folder hides that zero.
  if (!facts.existingIsFolder || facts.archivedSize != 0) labels.archivedSize = Joined(facts.archivedSizeText, bytesWord);
  return labels;
}

std::u16string DecimalDigits(std::uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
  char16_t digits[20];
  std::size_t n = 0;
  // Digits come out lowest first, so 407 is stored as 7, 0, 4 and copied from the back. Testing
  // after the step makes 0 give "0".
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::u16string text;
  text.reserve(n);
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

}  // namespace tobrix
