// localized_strings_posix.cpp - the console module's string table is the English table.
#include "lang/localized_strings.h"

namespace tobrix {

std::unique_ptr<ModuleStringTable> MakeModuleStringTable() { return std::make_unique<EnglishModuleStrings>(); }

}  // namespace tobrix
