// license_dialog_win32.cpp - LICENSEDLG: caption, icon, logo and the licence text in the HTML
// view over its text control; Accept or Decline.
#include "sfx/license_dialog_win32.h"

#include <richedit.h>

#include "present/html_view_win32.h"
#include "resources/resource.h"
#include "sfx/win32_text_win32.h"

namespace tobrix {
namespace {

constexpr LPARAM kLicenseTextLimit = 0x10000;

[[nodiscard]] bool IsRichEdit(HWND control) {
  wchar_t name[64] = {};
  if (GetClassNameW(control, name, 64) <= 0) return false;
  return CompareStringOrdinal(name, 8, L"RichEdit", 8, TRUE) == CSTR_EQUAL;
}

class LicenseDialog final : public DialogHandler {
 public:
  LicenseDialog(const DialogServices& services, HtmlView& view, const std::optional<std::u16string>& title,
                std::u16string_view text) noexcept
      : services_(services), view_(view), title_(title), text_(text) {}

  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    switch (message) {
      case WM_INITDIALOG:
        Initialise(dialog);
        // Accept takes the focus: the dialog manager would give it to the text control,
        // which then shows the whole licence selected.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
          return TRUE;
        }
        return FALSE;
      case WM_DESTROY:
        // The view's window is a child of this dialog: forget it while it still exists.
        view_.CloseHtmlWindow();
        return FALSE;
      default:
        return FALSE;
    }
  }

 private:
  void Initialise(HWND dialog) {
    ShowDialogImages(services_, dialog, IDC_LICENSELOGO);
    if (title_) SetWindowTextView(dialog, *title_);

    HWND textControl = GetDlgItem(dialog, IDC_LICENSETEXT);
    if (IsRichEdit(textControl)) {
      SendMessageW(textControl, EM_EXLIMITTEXT, 0, kLicenseTextLimit);
      SendMessageW(textControl, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    } else {
      SendMessageW(textControl, EM_SETLIMITTEXT, static_cast<WPARAM>(kLicenseTextLimit), 0);
    }
    SetForegroundWindow(dialog);
    view_.ShowHtmlText(services_.instance, textControl, text_);
  }

  const DialogServices& services_;
  HtmlView& view_;
  const std::optional<std::u16string>& title_;
  std::u16string_view text_;
};

}  // namespace

bool ShowLicenseDialog(const DialogServices& services, HtmlView& view, const std::optional<std::u16string>& title,
                       std::u16string_view text) {
  LicenseDialog dialog(services, view, title, text);
  return RunModalDialog(services, L"LICENSEDLG", nullptr, dialog) == 1;
}

}  // namespace tobrix
