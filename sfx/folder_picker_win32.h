// folder_picker_win32.h - the shell's folder picker for the start dialog's Browse button.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

// Lets the user pick a file-system folder (new-style dialog, owner window, title); none
// when the user cancelled or picked something that is no file-system folder.
[[nodiscard]] std::optional<std::u16string> PickFolder(HWND owner, std::u16string_view title);

}  // namespace tobrix
