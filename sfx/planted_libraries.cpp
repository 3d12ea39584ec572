// planted_libraries.cpp - the preload marker and list, the search for a planted library over
// the two lists, and the warning's text.
#include "sfx/planted_libraries.h"

#include "sfx/command_line.h"
#include "support/format.h"

namespace tobrix {
namespace {

// Holds the decisions of the library check, while file reading and loading are left to the caller
// and the LibraryProbe. PreloadListOffset turns the marker field into a file offset, and
// PreloadLibraryNames decodes the bytes read from there. FindPlantedLibrary then walks the two
// name lists and PlantedLibraryWarning words the result.
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> PreloadListOffset(std::span<const char, kPreloadMarkerSize> field) noexcept {
  if (field[0] == 'x' || field[0] < '0' || field[0] > '9') return std::nullopt;
  std::uint64_t offset = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    // The field holds at most 16 digits, so the sum cannot overflow 64 bits; "1204" followed by a
    // NUL gives 1204.
    offset = offset * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return offset;
}

std::vector<std::u16string> PreloadLibraryNames(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kPreloadListBytes) bytes = bytes.first(kPreloadListBytes);
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 76 00 becomes 0x0076, "v".
    const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  std::vector<std::u16string> names;
  std::u16string token;
  std::optional<std::size_t> pos = 0;
  // Each call returns where the next token starts, and none ends the loop.
  while ((pos = NextCommandLineToken(text, *pos, &token, kPreloadNameCapacity))) {
    if (!token.empty()) names.push_back(token);
  }
  return names;
}

std::optional<std::u16string> FindPlantedLibrary(unsigned osVersion, bool searchLimitedToSystem,
                                                 LibraryProbe& probe) {
  // The first hit is returned, so list order decides which library the warning names.
  for (std::u16string_view name : kPlantedFirstList) {
    // Loading the system folder's library first is what makes it safe: a later load by
    // name finds the one already loaded.
    if (osVersion >= 0x600 && !EqualIgnoringAsciiCase(name, u"DXGIDebug.dll") && probe.LoadFromSystemFolder(name)) {
      continue;
    }
    if (probe.ExistsBesideModule(name)) return std::u16string(name);
  }
  // Ends the search here when the system folder is the only one searched, as the second list
  // matters only otherwise.
  if (searchLimitedToSystem) return std::nullopt;
  for (std::u16string_view name : kPlantedSecondList) {
    if (probe.ExistsBesideModule(name)) return std::u16string(name);
  }
  return std::nullopt;
}

std::u16string PlantedLibraryWarning(std::u16string_view format, std::u16string_view library,
                                     std::u16string_view moduleFolder, std::u16string_view moduleFileName) {
  // The order must follow the format's placeholders: library, folder, then module file name.
  return FormatText(format, {library, moduleFolder, moduleFileName});
}

}  // namespace tobrix
