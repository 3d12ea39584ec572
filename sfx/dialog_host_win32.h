// dialog_host_win32.h - how every dialog of the module is shown: modal, with the common
// hook that mirrors it for right-to-left languages and localises its texts, and with its
// behaviour in a handler object rather than in globals. Also the program's one message box.
#pragma once

#include <windows.h>

#include <string_view>

namespace tobrix {

class LanguageText;

// What every dialog shares: the language for texts and direction, the module instance and
// the dialog icon (none when it could not be loaded).
struct DialogServices {
  const LanguageText& language;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
};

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

// MessageBoxW with style, plus MB_RTLREADING and MB_RIGHT when the language reads right to
// left. Returns the button pressed (IDOK, IDYES, ...).
int ShowMessageBox(const LanguageText& language, HWND owner, std::u16string_view text, std::u16string_view caption,
                   unsigned style);

}  // namespace tobrix
