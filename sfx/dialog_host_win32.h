// dialog_host_win32.h - how every dialog of the module is shown: modal, with the common
// hook that mirrors it for right-to-left languages and localises its texts, and with its
// behaviour in a handler object rather than in globals. Also the program's one message box.
#pragma once

#include <windows.h>

#include <string_view>

namespace tobrix {

class LanguageText;
class ScreenDpi;

// What every dialog shares: the language for texts and direction, the module instance, the
// dialog icon at the big and the small size and the logo (each none when it could not be
// loaded), and the screen's DPI for the dialogs' pictures (none: pictures stay unscaled).
struct DialogServices {
  const LanguageText& language;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HBITMAP logo = nullptr;
  ScreenDpi* dpi = nullptr;
};

// The pictures of a dialog while it initialises: its static bitmaps rescaled for the DPI,
// then the dialog icon (big and small) and the logo on control logoControl.
void ShowDialogImages(const DialogServices& services, HWND dialog, int logoControl);

// One dialog's behaviour. OnMessage sees every message after the common hook, from
// WM_INITDIALOG on, and answers as a dialog procedure does (TRUE when handled).
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Shows the dialog resource name modally over owner (may be none). The common hook runs
// first for every message: WM_SETFONT mirrors the dialog when the language reads right to
// left, WM_INITDIALOG localises it under name. Returns the EndDialog result, or -1 when the
// dialog could not be created.
INT_PTR RunModalDialog(const DialogServices& services, const wchar_t* name, HWND owner, DialogHandler& handler);

// style, plus MB_RTLREADING and MB_RIGHT when the language reads right to left.
[[nodiscard]] unsigned MessageBoxStyle(const LanguageText& language, unsigned style) noexcept;

// MessageBoxW with MessageBoxStyle(language, style). Returns the button pressed (IDOK,
// IDYES, ...).
int ShowMessageBox(const LanguageText& language, HWND owner, std::u16string_view text, std::u16string_view caption,
                   unsigned style);

}  // namespace tobrix
