// password_dialog_win32.h - GETPASSWORD1, the password for an encrypted entry.
#pragma once

#include <windows.h>

#include <string_view>

#include "sfx/dialog_host_win32.h"

namespace tobrix {

class ProtectedPassword;

// Shows GETPASSWORD1 over owner with entryName (cut to 2047 characters). On OK the typed
// text (at most 511 characters) goes into dialogPassword, which an empty text leaves
// empty, and true is returned; no plain copy is left behind, neither in memory of ours
// nor in the edit control. Cancel, the close box or a dialog that cannot be shown give
// false and leave dialogPassword alone. A failure of the memory protection is raised
// (as the store raises it) once the dialog has closed.
bool AskPasswordDialog(const DialogServices& services, HWND owner, std::u16string_view entryName,
                       ProtectedPassword& dialogPassword);

}  // namespace tobrix
