// strings_lists_posix.cpp - the system version and system libraries on POSIX, which has
// neither a Windows version nor a Windows system folder.
#include "support/strings_lists.h"

namespace tobrix {

unsigned OsVersionNumber() noexcept { return 0xA00; }

void* LoadFromSystemFolder(const char16_t*) noexcept { return nullptr; }

void FreeSystemLibrary(void*) noexcept {}

void* SystemLibraryFunction(void*, const char*) noexcept { return nullptr; }

}  // namespace tobrix
