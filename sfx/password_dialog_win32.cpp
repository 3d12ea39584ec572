// password_dialog_win32.cpp - GETPASSWORD1: the typed password goes straight into the
// protected store; the buffer it passed through and the edit control are emptied.
#include "sfx/password_dialog_win32.h"

#include <exception>

#include "codec/protected_password.h"
#include "codec/wipe_memory.h"
#include "resources/resource.h"
#include "sfx/win32_text_win32.h"

namespace tobrix {
namespace {

// Runs the password prompt and moves what was typed from the edit control to the caller's store.
// AskPasswordDialog keeps the handler on its stack while the modal dialog runs; OK and Cancel end
// it with 1 or 0, and a failure of the store is held in the handler until the dialog has closed.
constexpr std::size_t kEntryNameLimit = 2047;

class PasswordDialog final : public DialogHandler {
 public:
  // Keeps a view and a reference, so the name's text and the store must outlive the dialog.
  PasswordDialog(std::u16string_view entryName, ProtectedPassword& store) noexcept
      : entryName_(entryName.substr(0, kEntryNameLimit)), store_(store) {}

  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_INITDIALOG) {
      SetItemTextView(dialog, IDC_PASSWORDFILE, entryName_);
      SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
      // FALSE tells the dialog manager to leave the focus on the password field set just above.
      return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
      case IDOK:
        // The password must be read before the edit control is emptied, and failure_ must be
        // settled before it picks the result.
        TakePassword(dialog);
        EmptyEdit(dialog);
        EndDialog(dialog, failure_ ? 0 : 1);
        return TRUE;
      case IDCANCEL:
        EmptyEdit(dialog);
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  }

  // A protection failure caught inside the dialog procedure, which no exception may leave.
  void RethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void TakePassword(HWND dialog) {
    char16_t plain[ProtectedPassword::kUnits] = {};  // 511 characters and the terminator
    GetDlgItemTextW(dialog, IDC_PASSWORD, reinterpret_cast<wchar_t*>(plain), static_cast<int>(ProtectedPassword::kUnits));
    try {
      store_.Set(plain);
    } catch (...) {
      failure_ = std::current_exception();
    }
    // Reached after a failed Set too, since the catch above holds the exception back.
    WipeMemory(plain, sizeof plain);
  }

  static void EmptyEdit(HWND dialog) {
    SetDlgItemTextW(dialog, IDC_PASSWORD, L"");
    // The undo buffer could otherwise bring the replaced text back.
    SendDlgItemMessageW(dialog, IDC_PASSWORD, EM_EMPTYUNDOBUFFER, 0, 0);
  }

  std::u16string_view entryName_;
  ProtectedPassword& store_;
  std::exception_ptr failure_;
};

}  // namespace

bool AskPasswordDialog(const DialogServices& services, HWND owner, std::u16string_view entryName,
                       ProtectedPassword& dialogPassword) {
  PasswordDialog dialog(entryName, dialogPassword);
  INT_PTR result = RunModalDialog(services, L"GETPASSWORD1", owner, dialog);
  dialog.RethrowFailure();
  return result == 1;
}

}  // namespace tobrix
