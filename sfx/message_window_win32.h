// message_window_win32.h - the start dialog's message window: plain lines in the normal
// font, error lines in bold dark red, appended to a rich-edit control.
#pragma once

#include <windows.h>

#include <string_view>

namespace tobrix {

// The colour of error lines.
inline constexpr COLORREF kErrorLineColour = RGB(160, 0, 0);

// Appends text and a line break at the end of the rich-edit control; an error line is bold
// and dark red, a plain line takes the control's default format.
void AppendMessageLine(HWND richEdit, bool error, std::u16string_view text);

}  // namespace tobrix
