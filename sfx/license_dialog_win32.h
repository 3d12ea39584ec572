// license_dialog_win32.h - LICENSEDLG, the licence the user accepts or declines before
// extraction.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "sfx/dialog_host_win32.h"

namespace tobrix {

class HtmlView;

// Shows LICENSEDLG without owner: the dialog icon, title as caption when given, and text
// (HTML) through view over the text control. The view's window goes with the dialog.
// Returns true for Accept; false for Decline, the close box or a dialog that cannot be
// shown.
bool ShowLicenseDialog(const DialogServices& services, HtmlView& view, const std::optional<std::u16string>& title,
                       std::u16string_view text);

}  // namespace tobrix
