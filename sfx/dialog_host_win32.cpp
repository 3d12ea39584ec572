// dialog_host_win32.cpp - modal dialogs with the common hook (direction and localisation)
// and the program's message box.
#include "sfx/dialog_host_win32.h"

#include "lang/language_block.h"
#include "lang/localized_strings.h"
#include "present/dialog_images_win32.h"
#include "sfx/win32_text_win32.h"

namespace tobrix {
namespace {

// LocalizableDialog over a real dialog window.
class WindowDialog final : public LocalizableDialog {
 public:
  // Borrows the window handle and never destroys it, so the object is cheap enough to build on the
  // stack for a single message.
  explicit WindowDialog(HWND dialog) noexcept : dialog_(dialog) {}

  void SetItemText(int controlId, std::u16string_view text) override { SetItemTextView(dialog_, controlId, text); }
  void SetCaption(std::u16string_view text) override { SetWindowTextView(dialog_, text); }
  DialogRect GetWindowRect() override {
    // Zeroed so that a failed call yields an empty rectangle. The :: prefix below is needed
    // because the member function hides the Win32 function of the same name.
    RECT r{};
    ::GetWindowRect(dialog_, &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  DialogRect GetClientRect() override {
    RECT r{};
    ::GetClientRect(dialog_, &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  std::uint32_t GetStyle() override { return static_cast<std::uint32_t>(GetWindowLongPtrW(dialog_, GWL_STYLE)); }
  void SetDialogPos(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool move) override {
    // Without move, x and y are ignored and only the size changes. SWP_NOZORDER makes the null
    // insert-after handle irrelevant.
    SetWindowPos(dialog_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (move ? 0 : SWP_NOMOVE));
  }
  DialogChild FirstChild() override { return reinterpret_cast<DialogChild>(GetWindow(dialog_, GW_CHILD)); }
  DialogChild NextSibling(DialogChild child) override {
    return reinterpret_cast<DialogChild>(GetWindow(reinterpret_cast<HWND>(child), GW_HWNDNEXT));
  }
  DialogRect GetChildRect(DialogChild child) override {
    // These are screen coordinates, but SetChildPos takes positions relative to the dialog's
    // client area, so a caller must convert between the two.
    RECT r{};
    ::GetWindowRect(reinterpret_cast<HWND>(child), &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  void SetChildPos(DialogChild child, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height) override {
    SetWindowPos(reinterpret_cast<HWND>(child), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  std::int32_t DialogFrameHeight() override { return GetSystemMetrics(SM_CYDLGFRAME); }
  void AddRightToLeftLayout() override {
    // Read first and then combined, so the other extended styles survive.
    LONG_PTR style = GetWindowLongPtrW(dialog_, GWL_EXSTYLE);
    SetWindowLongPtrW(dialog_, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
  }

 private:
  HWND dialog_;
};

// What one modal dialog needs while it runs; the procedure finds it through the window's
// user data once WM_INITDIALOG has stored it.
struct ModalDialog {
  // The references point into the caller of DialogBoxParamW, which stays on the stack until the
  // dialog has ended.
  const DialogServices& services;
  const wchar_t* name;
  DialogHandler& handler;
};

// WM_SETFONT arrives before WM_INITDIALOG hands over the parameter, so the dialog being
// created is announced here for the length of its CreateDialog step. Modal dialogs nest,
// but each one is created completely before the next can start.
thread_local ModalDialog* creatingDialog = nullptr;

INT_PTR CALLBACK ModalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* modal = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    modal = reinterpret_cast<ModalDialog*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // From here on the window itself carries the pointer, so the announcement is no longer needed.
    creatingDialog = nullptr;
  }
  if (modal == nullptr) modal = creatingDialog;
  // A message with no known owner gets the default handling.
  if (modal == nullptr) return FALSE;
  if (message == WM_SETFONT) {
    WindowDialog window(dialog);
    // Direction is applied here, before WM_INITDIALOG, so the texts and the handler meet a dialog
    // that is already laid out.
    ApplyDialogDirection(modal->services.language, window);
  } else if (message == WM_INITDIALOG) {
    WindowDialog window(dialog);
    // Localised before the handler sees WM_INITDIALOG, so texts the handler sets there are not
    // overwritten.
    LocalizeDialog(modal->services.language, window, U(modal->name));
  }
  // The handler also receives the two messages treated above, and may see others before
  // WM_INITDIALOG.
  return modal->handler.OnMessage(dialog, message, wParam, lParam);
}

}  // namespace

INT_PTR RunModalDialog(const DialogServices& services, const wchar_t* name, HWND owner, DialogHandler& handler) {
  ModalDialog modal{services, name, handler};
  ModalDialog* outer = creatingDialog;
  creatingDialog = &modal;
  INT_PTR result = DialogBoxParamW(services.instance, name, owner, ModalDialogProc, reinterpret_cast<LPARAM>(&modal));
  // If creation fails, WM_INITDIALOG never clears the pointer, and it would be left aimed at the
  // local modal after this function returns.
  creatingDialog = outer;
  return result;
}

void ShowDialogImages(const DialogServices& services, HWND dialog, int logoControl) {
  // Each image is optional: a null member of services leaves that part of the dialog as it is.
  if (services.dpi != nullptr) RescaleDialogBitmaps(dialog, *services.dpi);
  if (services.icon != nullptr) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(services.icon));
  if (services.smallIcon != nullptr) {
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(services.smallIcon));
  }
  if (services.logo != nullptr) {
    SendDlgItemMessageW(dialog, logoControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(services.logo));
  }
}

unsigned MessageBoxStyle(const LanguageText& language, unsigned style) noexcept {
  return language.IsRightToLeft() ? style | MB_RTLREADING | MB_RIGHT : style;
}

int ShowMessageBox(const LanguageText& language, HWND owner, std::u16string_view text, std::u16string_view caption,
                   unsigned style) {
  style = MessageBoxStyle(language, style);
  // MessageBoxW needs terminated strings, which a view does not promise, so both texts are copied.
  std::u16string body(text);
  std::u16string title(caption);
  return MessageBoxW(owner, W(body), W(title), style);
}

}  // namespace tobrix
