// language_block_win32.cpp - the Windows side of the direction step: the module's "RTL"
// dialog resource and the process's default layout.
#include <windows.h>

#include "lang/language_block.h"

namespace tobrix {

bool ModuleHasRtlDialog() noexcept {
  return FindResourceW(GetModuleHandleW(nullptr), L"RTL", MAKEINTRESOURCEW(5)) != nullptr;  // RT_DIALOG
}

void SetProcessRightToLeftLayout() noexcept { SetProcessDefaultLayout(1); }  // LAYOUT_RTL

}  // namespace tobrix
