// text_convert_posix.cpp - code pages from the generated tables (ANSI 1252 and OEM 437
// unless TOBRIX_ANSI_CODEPAGE / TOBRIX_OEM_CODEPAGE choose another) and canonical
// composition from the generated composition table.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "support/code_page_tables.h"
#include "support/text_convert.h"

namespace tobrix {
namespace {

constexpr unsigned kDefaultAnsi = 1252;
constexpr unsigned kDefaultOem = 437;

const CodePageTable* FindTable(unsigned number) noexcept {
  for (std::size_t i = 0; i < kCodePageTableCount; ++i) {
    if (kCodePageTables[i].number == number) return &kCodePageTables[i];
  }
  return nullptr;
}

unsigned EnvironmentCodePage(const char* variable) noexcept {
  const char* value = std::getenv(variable);
  if (value == nullptr) return 0;
  unsigned number = 0;
  for (; *value >= '0' && *value <= '9'; ++value) {
    number = number * 10 + static_cast<unsigned>(*value - '0');
    if (number > 100000) return 0;
  }
  return *value == 0 ? number : 0;
}

// The byte of every UTF-16 unit a code page has, sorted by unit: the reverse of its
// table, derived once from the constant tables.
struct ReverseEntry {
  char16_t unit;
  unsigned char byte;
};
using ReverseTable = std::array<ReverseEntry, 256>;

const ReverseTable& ReverseOf(const CodePageTable& table) noexcept {
  static const auto reverse = [] {
    std::array<ReverseTable, kCodePageTableCount> all{};
    for (std::size_t t = 0; t < kCodePageTableCount; ++t) {
      for (unsigned b = 0; b < 256; ++b) all[t][b] = {kCodePageTables[t].toWide[b], static_cast<unsigned char>(b)};
      // Stable: when two bytes give one unit, the lower byte is found first.
      std::stable_sort(all[t].begin(), all[t].end(),
                       [](const ReverseEntry& a, const ReverseEntry& b) { return a.unit < b.unit; });
    }
    return all;
  }();
  return reverse[static_cast<std::size_t>(&table - kCodePageTables)];
}

// The byte for unit u, or "?" when the code page lacks it.
char ByteOf(const CodePageTable& table, char16_t u) noexcept {
  const ReverseTable& reverse = ReverseOf(table);
  const auto it = std::lower_bound(reverse.begin(), reverse.end(), u,
                                   [](const ReverseEntry& e, char16_t v) { return e.unit < v; });
  return (it != reverse.end() && it->unit == u) ? static_cast<char>(it->byte) : '?';
}

const CodePageTable& TableFor(unsigned codePage, bool oem) noexcept {
  const CodePageTable* table = FindTable(codePage);
  return table != nullptr ? *table : *FindTable(oem ? kDefaultOem : kDefaultAnsi);
}

std::uint8_t CombiningClassOf(char16_t u) noexcept {
  if (u < 0x300) return 0;
  const CombiningClass* end = kCombiningClasses + kCombiningClassCount;
  const CombiningClass* it =
      std::lower_bound(kCombiningClasses, end, u, [](const CombiningClass& c, char16_t v) { return c.unit < v; });
  return (it != end && it->unit == u) ? it->combiningClass : 0;
}

// The precomposed character of first + second, or 0.
char16_t Compose(char16_t first, char16_t second) noexcept {
  const Composition* end = kCompositions + kCompositionCount;
  const Composition* it = std::lower_bound(kCompositions, end, std::make_pair(first, second),
                                           [](const Composition& c, const std::pair<char16_t, char16_t>& v) {
                                             return c.first < v.first || (c.first == v.first && c.second < v.second);
                                           });
  return (it != end && it->first == first && it->second == second) ? it->composed : 0;
}

}  // namespace

namespace detail {

unsigned ResolveCodePage(unsigned requested, bool oem) noexcept {
  if (requested != 0 && FindTable(requested) != nullptr) return requested;
  const unsigned fromEnvironment = EnvironmentCodePage(oem ? "TOBRIX_OEM_CODEPAGE" : "TOBRIX_ANSI_CODEPAGE");
  if (fromEnvironment != 0 && FindTable(fromEnvironment) != nullptr) return fromEnvironment;
  return oem ? kDefaultOem : kDefaultAnsi;
}

bool PlatformToWide(unsigned codePage, bool oem, const char* source, char16_t* out, std::size_t capacity) noexcept {
  const CodePageTable& table = TableFor(codePage, oem);
  for (std::size_t i = 0;; ++i) {
    if (i >= capacity) return false;  // what fitted stays, as the system leaves it
    const auto b = static_cast<unsigned char>(source[i]);
    out[i] = b == 0 ? u'\0' : table.toWide[b];
    if (b == 0) return true;
  }
}

bool PlatformFromWide(unsigned codePage, bool oem, const char16_t* source, char* out, std::size_t capacity) noexcept {
  const CodePageTable& table = TableFor(codePage, oem);
  for (std::size_t i = 0;; ++i) {
    if (i >= capacity) return false;
    const char16_t u = source[i];
    out[i] = u == 0 ? '\0' : ByteOf(table, u);
    if (u == 0) return true;
  }
}

void PlatformOemToAnsi(unsigned oemCodePage, unsigned ansiCodePage, const char* source, char* out,
                       std::size_t count) noexcept {
  const CodePageTable& oem = TableFor(oemCodePage, true);
  const CodePageTable& ansi = TableFor(ansiCodePage, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = static_cast<unsigned char>(source[i]);
    out[i] = b < 0x80 ? static_cast<char>(b) : ByteOf(ansi, oem.toWide[b]);
  }
}

bool PlatformPrecompose(const char16_t* source, char16_t* out, std::size_t capacity) noexcept {
  // Canonical composition: each combining mark joins the last starter unless a mark of
  // the same or a higher class, or another starter, stands between them.
  std::size_t n = 0;
  std::size_t starter = 0;
  bool haveStarter = false;
  std::uint8_t lastClass = 0;
  for (const char16_t* s = source; *s != 0; ++s) {
    if (n + 1 >= capacity) return false;
    const char16_t u = *s;
    const std::uint8_t cc = CombiningClassOf(u);
    if (haveStarter) {
      const bool adjacent = n == starter + 1;
      if (adjacent || (lastClass != 0 && lastClass < cc)) {
        if (const char16_t composed = Compose(out[starter], u)) {
          out[starter] = composed;
          continue;
        }
      }
    }
    if (cc == 0) {
      starter = n;
      haveStarter = true;
      lastClass = 0;
    } else {
      lastClass = cc;
    }
    out[n++] = u;
  }
  out[n] = 0;
  return true;
}

}  // namespace detail
}  // namespace tobrix
