// environment.cpp - the portable %NAME% expansion and the environment held in memory.
#include "sfx/environment.h"

namespace tobrix {
namespace {

// Expands %NAME% references in one pass from left to right, taking values from whichever
// Environment is passed in; inserted values are not scanned again. Environment::Expand passes
// itself, so a derived class that supplies Get has expansion too. MemoryEnvironment puts names
// through UpperName in both Get and Set, which keeps one entry for names differing only in ASCII
// case.
char16_t UpperAscii(char16_t c) noexcept { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperName(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = UpperAscii(c);
  return key;
}

}  // namespace

std::u16string ExpandVariables(std::u16string_view text, const Environment& environment, std::size_t capacity) {
  std::u16string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(u'%', pos);
    if (open == std::u16string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::u16string> value;
    // An empty name is not looked up, so "%%" stays as it is.
    if (!name.empty()) value = environment.Get(name);
    if (value) {
      out.append(*value);
      pos = close + 1;
    } else {
      // Not a variable: the "%" and the name stay, and the closing "%" may open the next one.
      out.append(text.substr(open, close - open));
      // With only B set, "%A%B%" first yields "%A", then the same "%" opens "%B%" and B's value
      // follows.
      pos = close;
    }
    if (capacity != 0 && out.size() >= capacity) break;
  }
  // Must come before the cut, where capacity - 1 would wrap for 0.
  if (capacity == 0) return {};
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

std::u16string Environment::Expand(std::u16string_view text, std::size_t capacity) const {
  return ExpandVariables(text, *this, capacity);
}

std::optional<std::u16string> MemoryEnvironment::Get(std::u16string_view name) const {
  const auto it = values_.find(UpperName(name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryEnvironment::Set(std::u16string_view name, std::u16string_view value) {
  values_[UpperName(name)] = std::u16string(value);
}

}  // namespace tobrix
