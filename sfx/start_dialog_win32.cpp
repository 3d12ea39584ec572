// start_dialog_win32.cpp - STARTDLG: initialisation, the default button (start, Pause and
// Continue, Close), Browse and Cancel as calls on the portable run, and the run's texts,
// lines, progress and questions on the dialog's controls.
#include "sfx/start_dialog_win32.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlwapi.h>

#include "lang/localized_strings.h"
#include "present/html_view_win32.h"
#include "resources/resource.h"
#include "sfx/elevation_handoff_win32.h"
#include "sfx/folder_picker_win32.h"
#include "sfx/license_dialog_win32.h"
#include "sfx/message_window_win32.h"
#include "sfx/password_dialog_win32.h"
#include "sfx/replace_dialog_win32.h"
#include "sfx/settings.h"
#include "sfx/sfx_run.h"
#include "sfx/shortcuts_win32.h"
#include "sfx/win32_text_win32.h"

namespace tobrix {
namespace {

// Text numbers that Text() looks up in the run's LocalStrings.
enum : int {
  kStrBrowseTitle = 100,
  kStrClose = 144,
  kStrPause = 230,
  kStrContinue = 231,
};

// Most characters that DestinationText() asks for when it reads the destination box.
constexpr std::size_t kDestinationLimit = 2047;

}  // namespace

// Handles at most one waiting message and returns at once when there is none. The peek leaves the
// message queued, so GetMessageW finds it without waiting and its result of 0 singles out WM_QUIT.
void PumpOneMessage(HWND dialog) {
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got == 0) {
    PostQuitMessage(static_cast<int>(message.wParam));  // leave WM_QUIT to the outer loop
    return;
  }
  if (got < 0) return;
  // The dialog gets the message first, for Tab, Enter and Esc; one that it has handled must not be
  // translated or dispatched a second time.
  if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageW(dialog, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

StartDialog::StartDialog(const DialogServices& services, SfxOptions& options, SfxRunState& runState,
                         LocalStrings& strings, HtmlView& introView, HtmlView& licenseView) noexcept
    : services_(services),
      options_(options),
      runState_(runState),
      strings_(strings),
      introView_(introView),
      licenseView_(licenseView) {}

INT_PTR StartDialog::Run(SfxRun& run) {
  // Set before the dialog opens, because WM_INITDIALOG already calls run_->Initialise(). Once the
  // modal loop is over the pointers are cleared, and the methods that test dialog_ then do
  // nothing.
  run_ = &run;
  INT_PTR result = RunModalDialog(services_, L"STARTDLG", nullptr, *this);
  introView_.CloseHtmlWindow();
  dialog_ = nullptr;
  runState_.mainDialog = nullptr;
  run_ = nullptr;
  return result;
}

// The string is built up to the first null, so GetLocalString must leave a terminator within
// kSlotSize.
std::u16string StartDialog::Text(int number) const {
  char16_t buffer[LocalStrings::kSlotSize];
  strings_.GetLocalString(number, buffer, LocalStrings::kSlotSize);
  return std::u16string(buffer);
}

INT_PTR StartDialog::OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Stored first, since the initialisation reaches the window and its controls through
      // dialog_.
      dialog_ = dialog;
      OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnDefaultButton();
          return TRUE;
        // Esc and the window's close box arrive here too, as the dialog manager turns both into
        // IDCANCEL.
        case IDCANCEL:
          (void)run_->PressCancel();
          return TRUE;
        case IDC_CHANGEDIR:
          OnBrowse();
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void StartDialog::OnInitDialog() {
  runState_.mainDialog = dialog_;
  ShowDialogImages(services_, dialog_, IDC_LOGO);
  // Raises the rich edit's text limit to 4,194,304 characters; its default of about 32K would cut
  // a long run's messages short.
  SendDlgItemMessageW(dialog_, IDC_MESSAGES, EM_EXLIMITTEXT, 0, 0x400000);
  HWND box = Item(IDC_DESTEDIT);
  // A combo box keeps its text in a child EDIT window, and path completion has to be attached to
  // that child; the box itself is the fallback.
  HWND edit = FindWindowExW(box, nullptr, L"EDIT", nullptr);
  SHAutoComplete(edit != nullptr ? edit : box, SHACF_FILESYS_ONLY);

  switch (run_->Initialise()) {
    case RunStart::kEnded:
      return;
    case RunStart::kStartNow:
      if (options_.silentMode == kSilentHidden) {
        // Sent, not posted: the whole press runs inside WM_INITDIALOG, before the dialog would be
        // shown, and the call returns only when the press is done.
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDOK)));
      } else {
        // The posted press runs before the dialog's loop would first show the window, so it
        // is shown here: these modes show the run.
        ShowWindow(dialog_, SW_SHOWNORMAL);
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDOK)));
      }
      break;
    case RunStart::kWaitForUser:
      break;
  }
  // A sent press has already returned here, so an engine abort during it is known and the button
  // can say Close.
  if (runState_.engineAborted && dialog_ != nullptr) SetItemTextView(dialog_, IDOK, Text(kStrClose));
}

// One button with several roles. While the engine runs, a press re-enters here from the message
// pump with the first PressDefault still on the stack, so it must toggle the pause and not start a
// second run. Once closeArmed is set, the press goes to the run again.
void StartDialog::OnDefaultButton() {
  if (!runState_.closeArmed && runState_.engineRunning) {
    TogglePause();
    return;
  }
  (void)run_->PressDefault(DestinationText());
  if (dialog_ != nullptr) EnableWindow(Item(IDOK), TRUE);
}

// Pausing holds the caller in a nested message loop. The first press sets paused and enters the
// loop; the next one is dispatched by that loop and calls this method again, which clears paused,
// skips its own loop and returns, so the outer loop ends as well. Cancel ends it through
// cancelRequested.
void StartDialog::TogglePause() {
  runState_.paused = !runState_.paused;
  SetItemTextView(dialog_, IDOK, Text(runState_.paused ? kStrContinue : kStrPause));
  MSG message;
  while (runState_.paused && !runState_.cancelRequested) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    // The message may itself have been a press of Continue or Cancel, so the loop condition is
    // tested again before waiting for another.
    if (IsDialogMessageW(dialog_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void StartDialog::OnBrowse() {
  // Without a chosen folder the destination text stays as it was.
  if (auto folder = PickFolder(dialog_, Text(kStrBrowseTitle))) SetDestinationText(*folder);
}

// ---------------------------------------------------------------------------------------
// RunPresenter

void StartDialog::SetTitle(std::u16string_view title) { SetWindowTextView(dialog_, title); }

void StartDialog::SetDestinationText(std::u16string_view folder) { SetItemTextView(dialog_, IDC_DESTEDIT, folder); }

void StartDialog::AddDestinationItem(std::u16string_view folder) {
  // CB_ADDSTRING needs a null-terminated text, which a view does not promise.
  std::u16string item(folder);
  SendDlgItemMessageW(dialog_, IDC_DESTEDIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
}

std::u16string StartDialog::DestinationText() { return WindowText(Item(IDC_DESTEDIT), kDestinationLimit); }

void StartDialog::DisableDestination(bool browse) {
  EnableWindow(Item(IDC_DESTEDIT), FALSE);
  if (browse) EnableWindow(Item(IDC_CHANGEDIR), FALSE);
}

void StartDialog::SetStartTexts(std::u16string_view defaultButton, std::u16string_view progressLabel) {
  SetItemTextView(dialog_, IDOK, defaultButton);
  SetItemTextView(dialog_, IDC_PROGRESSBARTITLE, progressLabel);
}

void StartDialog::SetDefaultButtonText(std::u16string_view text) { SetItemTextView(dialog_, IDOK, text); }

void StartDialog::ShowIntroduction(std::u16string_view html) {
  introView_.ShowHtmlText(services_.instance, Item(IDC_MESSAGES), html);
}

void StartDialog::BringToForeground() { SetForegroundWindow(dialog_); }

bool StartDialog::ShowLicense(const std::optional<std::u16string>& title, std::u16string_view text) {
  return ShowLicenseDialog(services_, licenseView_, title, text);
}

void StartDialog::ClearMessages() {
  SetDlgItemTextW(dialog_, IDC_MESSAGES, L"");
  SetFocus(Item(IDC_MESSAGES));
}

void StartDialog::AppendMessage(bool error, std::u16string_view text) {
  HWND window = Item(IDC_MESSAGES);
  // The introduction stays up until the first message line; then it is closed and the message
  // control is shown empty, once only.
  if (!messagesShown_) {
    introView_.CloseHtmlWindow();
    ShowWindow(window, SW_SHOW);
    SetWindowTextW(window, L"");
    messagesShown_ = true;
  }
  AppendMessageLine(window, error, text);
}

int StartDialog::ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style) {
  // Qualified because the member of the same name would hide the free function.
  return tobrix::ShowMessageBox(services_.language, dialog_, text, caption, style);
}

void StartDialog::ExtractionStarted(std::u16string_view pauseText) {
  ShowWindow(Item(IDC_CHANGEDIR), SW_HIDE);
  ShowWindow(Item(IDC_DESTEDIT), SW_HIDE);
  SetItemTextView(dialog_, IDOK, pauseText);
  ShowWindow(Item(IDC_PROGRESSLINE), SW_SHOW);
  HWND label = Item(IDC_DESTEDITTITLE);
  SetWindowTextW(label, L"");
  // The label now shows entry names, in which an ampersand must stay visible: without SS_NOPREFIX
  // "R&D.txt" would appear as "RD.txt" with the D underlined.
  SetWindowLongPtrW(label, GWL_STYLE, GetWindowLongPtrW(label, GWL_STYLE) | SS_NOPREFIX);
}

// The window may still be hidden in a silent run, so it is shown for the user to read and close.
void StartDialog::ExtractionAborted() {
  if (dialog_ == nullptr) return;
  ShowWindow(dialog_, SW_SHOWNORMAL);
  EnableWindow(Item(IDCANCEL), FALSE);
}

void StartDialog::SetCurrentFile(std::u16string_view text) { SetItemTextView(dialog_, IDC_DESTEDITTITLE, text); }

void StartDialog::SetProgress(int percent, std::uint64_t, std::uint64_t) {
  // Progress can be reported far more often than the percentage changes; a repeated 41 sends
  // nothing to the bar.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  SendDlgItemMessageW(dialog_, IDC_PROGRESSBAR, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void StartDialog::PumpMessages() { PumpOneMessage(dialog_); }

// True only when this call hid the window, so a caller can tell whether ShowAgain is due; a dialog
// that was already hidden reports false.
bool StartDialog::HideWhileWaiting() {
  if (dialog_ == nullptr || !IsWindowVisible(dialog_)) return false;
  ShowWindow(dialog_, SW_HIDE);
  return true;
}

void StartDialog::ShowAgain() {
  if (dialog_ != nullptr) ShowWindow(dialog_, SW_SHOWNORMAL);
}

int StartDialog::AskReplaceFile(std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime) {
  return AskReplaceDialog(services_, dialog_, strings_, path, archivedSize, archivedTime, separator_);
}

std::optional<std::u16string> StartDialog::AskNewName(std::u16string_view path) {
  return AskNewNameDialog(services_, dialog_, path);
}

bool StartDialog::AskPassword(std::u16string_view entryName, ProtectedPassword& store) {
  return AskPasswordDialog(services_, dialog_, entryName, store);
}

void StartDialog::MakeShortcut(const ShortcutFields& fields) { MakeScriptShortcut(options_, fields); }

void StartDialog::EndDialog(int result) {
  // Only marks the dialog as ended: the window lasts until its procedure returns, and result then
  // comes back from the modal call in Run.
  if (dialog_ != nullptr) ::EndDialog(dialog_, result);
}

bool StartDialog::StartElevatedCopy(std::u16string_view destination) {
  if (!StartElevatedModule(dialog_, options_, destination, protectionSink_, elevatedProcess_)) return false;
  // The run state borrows the handle while elevatedProcess_ keeps ownership.
  runState_.elevatedProcess = elevatedProcess_.get();
  return true;
}

UniqueKernelHandle StartDialog::TakeElevatedProcess() noexcept {
  // The borrowed copy is cleared before ownership passes to the caller, so the run state does not
  // keep a handle that the caller may close.
  runState_.elevatedProcess = nullptr;
  return std::move(elevatedProcess_);
}

}  // namespace tobrix
