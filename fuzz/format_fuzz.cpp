// format_fuzz.cpp - the printf-style formatter with formats from outside (a language block
// is a file we do not control): any format with any arguments, never a read past them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: which arguments to pass; the rest: the format as UTF-16 units.
  const std::uint8_t choice = data[0];
  std::u16string format;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    format += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  const std::u16string text = u"text\u00e9";
  tobrix::FormatArg all[] = {tobrix::FormatArg(text), tobrix::FormatArg(-42), tobrix::FormatArg(4000000000u),
                             tobrix::FormatArg(u'x')};
  const std::size_t count = choice % 5;
  std::u16string out = tobrix::FormatText(format, std::span<const tobrix::FormatArg>(all, count));
  char16_t small[17];
  tobrix::FormatTextInto(small, choice % 18, format, std::span<const tobrix::FormatArg>(all, count));
  (void)out;
  return 0;
}
