// replace_dialog_win32.cpp - REPLACEFILEDLG with the existing file's icon, sizes and local
// times, and RENAMEDLG for a new name.
#include "sfx/replace_dialog_win32.h"

#include <shellapi.h>

#include "engine/front_end_hooks.h"
#include "lang/localized_strings.h"
#include "resources/resource.h"
#include "sfx/prompt_texts.h"
#include "sfx/win32_handles_win32.h"
#include "sfx/win32_text_win32.h"
#include "support/file_system.h"

namespace tobrix {
namespace {

constexpr int kGroupedCapacity = 50;  // 49 characters and the terminator
constexpr int kDateTimeCapacity = 128;
constexpr std::size_t kNewNameLimit = 2047;

// The copy ends at the first null character, so GetLocalString has to leave the buffer terminated.
std::u16string LocalText(const LocalStrings& strings, int number) {
  char16_t buffer[LocalStrings::kSlotSize];
  strings.GetLocalString(number, buffer, LocalStrings::kSlotSize);
  return std::u16string(buffer);
}

// Lives for one question: OnMessage fills the controls once, then turns a button press into the
// dialog's result. It keeps a view of the path and references to the strings and the separator, so
// the caller's objects must outlast the modal call.
class ReplaceDialog final : public DialogHandler {
 public:
  ReplaceDialog(const LocalStrings& strings, std::u16string_view path, std::uint64_t archivedSize,
                std::uint64_t archivedTime, ThousandsSeparator& separator) noexcept
      : strings_(strings), path_(path), archivedSize_(archivedSize), archivedTime_(archivedTime),
        separator_(separator) {}

  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_INITDIALOG) {
      Initialise(dialog);
      // TRUE would let the dialog manager move the focus to its own default control.
      return FALSE;  // the focus is set on Yes
    }
    if (message != WM_COMMAND) return FALSE;
    int answer = AnswerOf(LOWORD(wParam));
    // Commands from other controls stay unhandled and leave the dialog open.
    if (answer < 0) return FALSE;
    EndDialog(dialog, answer);
    return TRUE;
  }

 private:
  // Gives -1 for a control that is no answer, which cannot collide with the answers because they
  // start at 0. IDCANCEL is what Windows sends for Escape, so it shares the Cancel answer.
  static int AnswerOf(int control) noexcept {
    switch (control) {
      case IDC_OWRYES: return kReplaceYes;
      case IDC_OWRNO: return kReplaceNo;
      case IDC_OWRALL: return kReplaceYesToAll;
      case IDC_OWRNOALL: return kReplaceNoToAll;
      case IDC_OWRRENAME: return kReplaceRename;
      case IDC_OWRCANCEL:
      case IDCANCEL: return kReplaceCancel;
      default: return -1;
    }
  }

  void Initialise(HWND dialog) {
    SetFocus(GetDlgItem(dialog, IDC_OWRYES));
    const std::u16string shown = ReplaceDisplayPath(path_);
    SetItemTextView(dialog, IDC_OWRPATH, shown);

    SHFILEINFOW info{};
    // SHGFI_ICON creates an icon that the caller must destroy, hence the hand-over to icon_. Both
    // controls show the same handle, so there is one icon to release.
    if (SHGetFileInfoW(W(shown), 0, &info, sizeof info, SHGFI_ICON) != 0 && info.hIcon != nullptr) {
      icon_.Reset(info.hIcon);  // the static controls only show it; it goes when the dialog has gone
      SendDlgItemMessageW(dialog, IDC_OWROLDICON, STM_SETICON, reinterpret_cast<WPARAM>(icon_.get()), 0);
      SendDlgItemMessageW(dialog, IDC_OWRNEWICON, STM_SETICON, reinterpret_cast<WPARAM>(icon_.get()), 0);
    }

    ReplaceFacts facts;
    FoundFile found;
    // When the lookup fails, facts keeps found as false and all four labels are set to empty
    // texts.
    if (LookUpName(shown, found)) {
      facts.found = true;
      facts.existingIsFolder = found.isFolder;
      facts.existingSize = GroupedNumber(found.size, separator_);
      facts.existingTime = LocalDateTimeText(found.writeFileTime);
      facts.archivedSize = archivedSize_;
      facts.archivedSizeText = GroupedNumber(archivedSize_, separator_);
      // Zero means the archive gives no time, so it is not converted and the text stays empty.
      if (archivedTime_ != 0) facts.archivedTime = LocalDateTimeText(EngineTimeToFileTime(archivedTime_));
    }
    const ReplaceLabels labels =
        ComposeReplaceLabels(facts, LocalText(strings_, kStrBytes), LocalText(strings_, kStrModifiedOn));
    SetItemTextView(dialog, IDC_OWROLDSIZE, labels.existingSize);
    SetItemTextView(dialog, IDC_OWROLDTIME, labels.existingTime);
    SetItemTextView(dialog, IDC_OWRNEWSIZE, labels.archivedSize);
    SetItemTextView(dialog, IDC_OWRNEWTIME, labels.archivedTime);
  }

  const LocalStrings& strings_;
  std::u16string_view path_;
  std::uint64_t archivedSize_;
  std::uint64_t archivedTime_;
  // A reference, so a separator read for this question stays available to the caller for the next
  // one.
  ThousandsSeparator& separator_;
  UniqueIcon icon_;
};

// Ends with 1 for OK and 0 for Cancel; newName_ is filled only on the OK path, so read it only
// after a result of 1.
class RenameDialog final : public DialogHandler {
 public:
  explicit RenameDialog(std::u16string_view path) noexcept : path_(path) {}

  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_INITDIALOG) {
      SetItemTextView(dialog, IDC_RENAMEOLD, path_);
      SetItemTextView(dialog, IDC_RENAMENEW, path_);
      // Focus and select the new name, so typing replaces it.
      SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_RENAMENEW)), TRUE);
      // FALSE keeps the focus that WM_NEXTDLGCTL has just set.
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
      case IDOK:
        // The text is copied before EndDialog because the edit control no longer exists once the
        // modal call has returned.
        newName_ = WindowText(GetDlgItem(dialog, IDC_RENAMENEW), kNewNameLimit);
        EndDialog(dialog, 1);
        return TRUE;
      case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  }

  // A mutable reference, so that AskNewNameDialog can move the text out.
  [[nodiscard]] std::u16string& newName() noexcept { return newName_; }

 private:
  std::u16string_view path_;
  std::u16string newName_;
};

}  // namespace

char16_t ThousandsSeparator::Get() noexcept {
  // The flag, not the value, records the read, because 0 is a valid result for a locale without a
  // separator.
  if (!read_) {
    wchar_t text[16] = {};
    // GetLocaleInfoW returns 0 on failure, which ends as 0 like an empty separator. Only the first
    // character of a longer separator is kept.
    separator_ = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, 16) > 0 ? text[0] : 0;
    read_ = true;
  }
  return separator_;
}

// With a comma as separator, 1234567 becomes "1,234,567"; with 0 the separator string is empty and
// the digits stay together. The longest result, 20 digits with 6 separators, takes 26 characters
// and fits the buffer.
std::u16string GroupedNumber(std::uint64_t value, ThousandsSeparator& separator) {
  const std::u16string digits = DecimalDigits(value);
  wchar_t thousand[2] = {static_cast<wchar_t>(separator.Get()), 0};
  // GetNumberFormatW needs a decimal separator in the structure, though with NumDigits 0 it never
  // appears.
  wchar_t decimal[2] = L".";
  NUMBERFMTW format{};
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = decimal;
  format.lpThousandSep = thousand;
  format.NegativeOrder = 1;
  wchar_t out[kGroupedCapacity];
  int n = GetNumberFormatW(LOCALE_USER_DEFAULT, 0, W(digits), &format, out, kGroupedCapacity);
  if (n <= 0) return digits;
  // The returned count includes the terminator, which is left out of the text.
  return std::u16string(U(out, static_cast<std::size_t>(n - 1)));
}

std::u16string LocalDateTimeText(std::uint64_t fileTime) {
  // FILETIME holds the value as two 32-bit halves, low half first.
  FILETIME utcFile{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  wchar_t date[kDateTimeCapacity] = {};
  wchar_t time[kDateTimeCapacity] = {};
  // The null time zone means the system's current one. If either conversion fails, both buffers
  // are still empty from their initialisation.
  if (FileTimeToSystemTime(&utcFile, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    // Each part is cleared on its own failure, so a date that cannot be formatted does not cost
    // the time.
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, kDateTimeCapacity) <= 0) date[0] = 0;
    if (GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, kDateTimeCapacity) <= 0) time[0] = 0;
  }
  return DateTimeText(U(date), U(time));
}

int AskReplaceDialog(const DialogServices& services, HWND owner, const LocalStrings& strings,
                     std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime,
                     ThousandsSeparator& separator) {
  ReplaceDialog dialog(strings, path, archivedSize, archivedTime, separator);
  INT_PTR result = RunModalDialog(services, L"REPLACEFILEDLG", owner, dialog);
  // A negative result means that no answer came from the dialog; it becomes Cancel, so a failure
  // never counts as consent to replace the file.
  return result < 0 ? kReplaceCancel : static_cast<int>(result);
}

int AskReplaceDialog(const DialogServices& services, HWND owner, const LocalStrings& strings,
                     std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime) {
  ThousandsSeparator separator;
  return AskReplaceDialog(services, owner, strings, path, archivedSize, archivedTime, separator);
}

std::optional<std::u16string> AskNewNameDialog(const DialogServices& services, HWND owner, std::u16string_view path) {
  RenameDialog dialog(path);
  // Only OK gives 1; Cancel and a failed dialog both end here without a name.
  if (RunModalDialog(services, L"RENAMEDLG", owner, dialog) != 1) return std::nullopt;
  return std::move(dialog.newName());
}

}  // namespace tobrix
