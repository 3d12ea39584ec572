// english_strings.h - the English texts of the module's string table and dialogs: the one
// source for the portable fallback and for the Windows string table (tools/gen_string_table.py).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tobrix {

// One row of the string table: its number, its resource name and its English text.
struct EnglishString {
  int number;
  std::string_view name;
  std::u16string_view text;
};

// The 60 strings, ascending by number.
[[nodiscard]] std::span<const EnglishString> EnglishStringTable() noexcept;

// The English text of string number, or an empty view when the table has none.
[[nodiscard]] std::u16string_view EnglishStringText(int number) noexcept;

// One localisable dialog text: dialog resource name, key name (IDOK, CAPTION, ...), the
// control number (0 for the caption and SIZE) and the English text (empty for SIZE).
struct EnglishDialogText {
  std::string_view dialog;
  std::string_view key;
  int control;
  std::u16string_view text;
};

// The 40 dialog rows in the order of the key table.
[[nodiscard]] std::span<const EnglishDialogText> EnglishDialogTexts() noexcept;

}  // namespace tobrix
