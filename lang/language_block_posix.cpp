// language_block_posix.cpp - the console build has no dialog resources and no window
// layout: the direction comes from the language block alone.
#include "lang/language_block.h"

namespace tobrix {

bool ModuleHasRtlDialog() noexcept { return false; }

void SetProcessRightToLeftLayout() noexcept {}

}  // namespace tobrix
