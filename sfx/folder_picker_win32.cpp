// folder_picker_win32.cpp - SHBrowseForFolderW for the Browse button.
#include "sfx/folder_picker_win32.h"

#include <shlobj.h>

#include "sfx/win32_text_win32.h"

namespace tobrix {

// Runs the shell's modal folder dialog and converts the item list it returns into a path, treating
// an empty path like a cancelled dialog.
std::optional<std::u16string> PickFolder(HWND owner, std::u16string_view title) {
  std::u16string caption(title);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = W(caption);
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
  if (picked == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH + 1] = {};
  const bool isFolder = SHGetPathFromIDListW(picked, path) != FALSE;
  // The shell hands over ownership of the list, so it is freed before either return below.
  CoTaskMemFree(picked);
  if (!isFolder || path[0] == 0) return std::nullopt;
  return std::u16string(U(path));
}

}  // namespace tobrix
