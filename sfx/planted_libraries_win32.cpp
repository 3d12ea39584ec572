// planted_libraries_win32.cpp - the Windows module's first step: the library search limited to
// the system folder, the preload list the marker points to, and the planted-library warning.
#include <windows.h>

#include <memory>
#include <string>

#include "lang/language_block.h"
#include "lang/localized_strings.h"
#include "sfx/dialog_host_win32.h"
#include "sfx/planted_libraries.h"
#include "sfx/win32_handles_win32.h"
#include "sfx/win32_text_win32.h"
#include "support/path_utils.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

// A packaging step overwrites this field in the module file; it is read through volatile
// so that the compiler never folds the text it was built with.
[[gnu::used]] const volatile char kPreloadMarker[kPreloadMarkerSize] = {'x', 'l', 'i', 's', 't', 'p', 'o', 's'};

enum : int { kStrSecurityWarning = 240, kStrRemoveLibrary = 241 };

using SetDllDirectoryFn = BOOL(WINAPI*)(LPCWSTR);
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

void PreloadListedLibraries(const std::u16string& modulePath) {
  char field[kPreloadMarkerSize];
  for (std::size_t i = 0; i < kPreloadMarkerSize; ++i) field[i] = kPreloadMarker[i];
  const std::optional<std::uint64_t> offset = PreloadListOffset(field);
  if (!offset || *offset > static_cast<std::uint64_t>(INT64_MAX)) return;
  UniqueKernelHandle file(CreateFileW(W(modulePath), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    (void)file.release();
    return;
  }
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(*offset);
  if (!SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return;
  auto bytes = std::make_unique<std::uint8_t[]>(kPreloadListBytes);
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.get(), static_cast<DWORD>(kPreloadListBytes), &got, nullptr)) return;
  for (const std::u16string& name : PreloadLibraryNames(std::span<const std::uint8_t>(bytes.get(), got))) {
    (void)LoadFromSystemFolder(name.c_str());  // stays loaded: later loads by name find it
  }
}

class SystemLibraryProbe final : public LibraryProbe {
 public:
  explicit SystemLibraryProbe(std::u16string moduleFolder) : moduleFolder_(std::move(moduleFolder)) {}

  bool LoadFromSystemFolder(std::u16string_view name) override {
    const std::u16string file(name);
    return tobrix::LoadFromSystemFolder(file.c_str()) != nullptr;  // kept loaded on purpose
  }
  bool ExistsBesideModule(std::u16string_view name) override {
    const std::u16string path = JoinPath(moduleFolder_, name);
    return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  std::u16string moduleFolder_;
};

std::u16string ModuleString(const ModuleStringTable& table, int number) {
  char16_t buffer[LocalStrings::kSlotSize];
  (void)table.LoadModuleString(number, buffer, LocalStrings::kSlotSize);
  return std::u16string(buffer);
}

// Systems before 6.0: the text goes to a console of the process's own for ten seconds.
void TellOnConsole(const std::u16string& text) {
  AllocConsole();
  AttachConsole(GetCurrentProcessId());
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    WriteConsoleW(error, W(text), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  Sleep(10000);
  FreeConsole();
}

}  // namespace

bool CheckPlantedLibraries() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (auto setDllDirectory = reinterpret_cast<SetDllDirectoryFn>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")))) {
    setDllDirectory(L"");
  }
  bool searchLimited = false;
  if (auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))) {
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    searchLimited = true;
  }

  const std::u16string modulePath = ModuleFilePath();
  PreloadListedLibraries(modulePath);

  std::u16string folder(modulePath);
  folder.resize(modulePath.size() - NamePart(modulePath).size());
  if (folder.size() > 1 && folder.back() == u'\\' && folder[folder.size() - 2] != u':') folder.pop_back();
  const unsigned version = OsVersionNumber();
  SystemLibraryProbe probe(folder);
  const std::optional<std::u16string> planted = FindPlantedLibrary(version, searchLimited, probe);
  if (!planted) return true;

  const std::u16string fileName = NamePart(modulePath);
  if (version >= 0x600) {
    (void)LoadFromSystemFolder(u"dwmapi.dll");
    (void)LoadFromSystemFolder(u"uxtheme.dll");
    const std::unique_ptr<ModuleStringTable> strings = MakeModuleStringTable();
    const std::u16string text =
        PlantedLibraryWarning(ModuleString(*strings, kStrRemoveLibrary), *planted, folder, fileName);
    // The language block is not read yet: the box speaks the module's own language.
    const LanguageText noLanguage;
    (void)ShowMessageBox(noLanguage, nullptr, text, ModuleString(*strings, kStrSecurityWarning), MB_ICONWARNING);
  } else {
    TellOnConsole(PlantedLibraryWarning(kOldSystemPlantedWarning, *planted, folder, fileName));
  }
  return false;
}

}  // namespace tobrix
