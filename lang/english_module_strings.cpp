// english_module_strings.cpp - the portable string table: the English texts straight from
// resources/english_strings. A file of its own, so a module that loads its strings from its
// resources does not carry the texts twice.
#include "lang/localized_strings.h"
#include "resources/english_strings.h"
#include "support/text_buffer.h"

namespace tobrix {

bool EnglishModuleStrings::LoadModuleString(int number, char16_t* buffer, std::size_t capacity) const {
  const std::u16string_view text = EnglishStringText(number);
  CopyText(buffer, capacity, text);
  return !text.empty();
}

}  // namespace tobrix
