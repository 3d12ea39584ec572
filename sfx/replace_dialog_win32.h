// replace_dialog_win32.h - REPLACEFILEDLG, the question whether an existing file may be
// replaced, and RENAMEDLG, the new name when the user chose Rename.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sfx/dialog_host_win32.h"

namespace tobrix {

class LocalStrings;

// The thousands separator of grouped sizes: the first character of the user's
// LOCALE_STHOUSAND, read at the first use and kept until Reset. The start dialog keeps
// one for the process.
class ThousandsSeparator {
 public:
  ThousandsSeparator() noexcept = default;
  // A separator given beforehand instead of the user's (tests).
  explicit ThousandsSeparator(char16_t fixed) noexcept : read_(true), separator_(fixed) {}

  // The separator; 0 when the user's locale gives an empty one.
  [[nodiscard]] char16_t Get() noexcept;
  // Forgets what was read, so the next Get asks the locale again.
  void Reset() noexcept { read_ = false; }

 private:
  bool read_ = false;
  char16_t separator_ = 0;
};

// value as GetNumberFormatW gives it under the user's default locale: no decimals, groups
// of 3, separated by the separator (at most 49 characters). The plain digits when the
// system cannot format them.
[[nodiscard]] std::u16string GroupedNumber(std::uint64_t value, ThousandsSeparator& separator);

// A file time (UTC, 100 ns since 1601) as a local date and time: the user's short date,
// one blank, the time without seconds; a part that cannot be formatted is empty.
[[nodiscard]] std::u16string LocalDateTimeText(std::uint64_t fileTime);

// Shows REPLACEFILEDLG over owner for the existing file at path and the archived file of
// this size and engine time (ns since 1601 UTC, 0 = none); strings gives "bytes" and
// "modified on". Returns a ReplaceAnswer: 0 Yes, 1 No, 2 Yes to All, 3 No to All,
// 4 Rename, 6 Cancel (also for the close box, Escape, and a dialog that cannot be shown).
int AskReplaceDialog(const DialogServices& services, HWND owner, const LocalStrings& strings,
                     std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime,
                     ThousandsSeparator& separator);

// The same with a separator read for this question only.
int AskReplaceDialog(const DialogServices& services, HWND owner, const LocalStrings& strings,
                     std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime);

// Shows RENAMEDLG over owner with path as the current and the proposed new name. Returns
// the new name as typed (at most 2047 characters), or none when the user cancelled or the
// dialog cannot be shown.
[[nodiscard]] std::optional<std::u16string> AskNewNameDialog(const DialogServices& services, HWND owner,
                                                             std::u16string_view path);

}  // namespace tobrix
