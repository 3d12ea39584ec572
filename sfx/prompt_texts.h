// prompt_texts.h - the texts of the replace question that do not depend on a window: the path
// as shown, and the size and "modified on" labels of the existing and the archived file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tobrix {

// String numbers of the two words the labels are made of.
inline constexpr int kStrBytes = 152;       // "bytes"
inline constexpr int kStrModifiedOn = 153;  // "modified on"

// The path with every "/" turned into "\".
[[nodiscard]] std::u16string ReplaceDisplayPath(std::u16string_view path);

// A local date and time: the date, one blank, the time (a part that could not be
// formatted is passed empty and stays empty).
[[nodiscard]] std::u16string DateTimeText(std::u16string_view date, std::u16string_view time);

// What is known about both files, with numbers and times already formatted.
struct ReplaceFacts {
  bool found = false;             // the existing item could be looked up
  bool existingIsFolder = false;
  std::u16string existingSize;    // grouped digits
  std::u16string existingTime;    // DateTimeText of its last write
  std::uint64_t archivedSize = 0;
  std::u16string archivedSizeText;  // grouped digits
  std::u16string archivedTime;      // DateTimeText, empty when the archive gives no time
};

// The four labels: sizes are "<digits> <bytes>", times "<modified on> <date and time>".
struct ReplaceLabels {
  std::u16string existingSize;
  std::u16string existingTime;
  std::u16string archivedSize;
  std::u16string archivedTime;
};

// All four are empty when the existing item was not found. A folder shows no size of its
// own, and the archived size beside it only when that size is not 0.
[[nodiscard]] ReplaceLabels ComposeReplaceLabels(const ReplaceFacts& facts, std::u16string_view bytesWord,
                                                 std::u16string_view modifiedOnWord);

// The decimal digits of value, without grouping.
[[nodiscard]] std::u16string DecimalDigits(std::uint64_t value);

}  // namespace tobrix
