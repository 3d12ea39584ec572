// localized_strings_win32.cpp - the Windows module's string table: LoadStringW on the
// module's own instance, so a string table edited in the resources is what is shown.
#include <windows.h>

#include "lang/localized_strings.h"

namespace tobrix {
namespace {

class ResourceModuleStrings final : public ModuleStringTable {
 public:
  bool LoadModuleString(int number, char16_t* buffer, std::size_t capacity) const override {
    if (buffer == nullptr || capacity == 0) return false;
    buffer[0] = 0;
    if (number < 0 || number > 0xFFFF) return false;
    const int limit = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    const int got = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(number),
                                reinterpret_cast<wchar_t*>(buffer), limit);
    if (got <= 0) {
      buffer[0] = 0;
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<ModuleStringTable> MakeModuleStringTable() { return std::make_unique<ResourceModuleStrings>(); }

}  // namespace tobrix
