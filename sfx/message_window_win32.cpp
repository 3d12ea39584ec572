// message_window_win32.cpp - lines appended to the rich-edit message window.
#include "sfx/message_window_win32.h"

#include <richedit.h>

#include <string>

namespace tobrix {
namespace {

void MoveCaretToEnd(HWND richEdit) { SendMessageW(richEdit, EM_SETSEL, 100000000, 100000000); }

void SetSelectionFormat(HWND richEdit, bool error) {
  CHARFORMATW format{};
  format.cbSize = sizeof format;
  SendMessageW(richEdit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD | CFM_COLOR;
  if (error) {
    format.dwEffects = (format.dwEffects | CFE_BOLD) & ~CFE_AUTOCOLOR;
    format.crTextColor = kErrorLineColour;
  } else {
    format.dwEffects = (format.dwEffects & ~CFE_BOLD) | CFE_AUTOCOLOR;
  }
  SendMessageW(richEdit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void Insert(HWND richEdit, const std::u16string& text) {
  SendMessageW(richEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

void AppendMessageLine(HWND richEdit, bool error, std::u16string_view text) {
  if (richEdit == nullptr) return;
  MoveCaretToEnd(richEdit);
  SetSelectionFormat(richEdit, error);
  Insert(richEdit, std::u16string(text));
  MoveCaretToEnd(richEdit);
  // The line break goes in with the plain format, so the next line starts from it.
  if (error) SetSelectionFormat(richEdit, false);
  Insert(richEdit, u"\r\n");
}

}  // namespace tobrix
