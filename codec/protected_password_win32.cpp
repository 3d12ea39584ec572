// protected_password_win32.cpp - CryptProtectMemory and CryptUnprotectMemory of
// Crypt32.dll, loaded from the system folder once per process.
#include <windows.h>

#include "codec/protected_password.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

using CryptMemoryFn = BOOL(WINAPI*)(LPVOID, DWORD, DWORD);

// The looked-up functions; filled once, on first use.
struct CryptFunctions {
  CryptMemoryFn protect = nullptr;
  CryptMemoryFn unprotect = nullptr;
};

const CryptFunctions& Functions() noexcept {
  static const CryptFunctions functions = [] {
    CryptFunctions f;
    // The library stays loaded for the rest of the process.
    void* library = LoadFromSystemFolder(u"Crypt32.dll");
    if (library != nullptr) {
      f.protect = reinterpret_cast<CryptMemoryFn>(SystemLibraryFunction(library, "CryptProtectMemory"));
      f.unprotect = reinterpret_cast<CryptMemoryFn>(SystemLibraryFunction(library, "CryptUnprotectMemory"));
    }
    return f;
  }();
  return functions;
}

bool CallProtect(void* data, std::uint32_t size, std::uint32_t scope) {
  return Functions().protect(data, size, scope) != FALSE;
}

bool CallUnprotect(void* data, std::uint32_t size, std::uint32_t scope) {
  return Functions().unprotect(data, size, scope) != FALSE;
}

}  // namespace

const MemoryProtectionCalls& PlatformMemoryProtection() noexcept {
  static const MemoryProtectionCalls calls = [] {
    MemoryProtectionCalls c;
    if (Functions().protect != nullptr) c.protect = &CallProtect;
    if (Functions().unprotect != nullptr) c.unprotect = &CallUnprotect;
    return c;
  }();
  return calls;
}

std::uint32_t ProtectionProcessId() noexcept { return GetCurrentProcessId(); }

}  // namespace tobrix
