// setup_launch.cpp - the setup launcher's decisions (see setup_launch.h).
#include "sfx/setup_launch.h"

#include "support/path_utils.h"

namespace tobrix {
namespace {

// Folds a to z only and leaves other characters as they are, so comparisons don't depend on the
// locale.
char16_t UpperAsciiChar(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

SetupCommandParts SplitSetupCommand(std::u16string_view command) {
  std::u16string text(command);
  // A leading quote is left out of the file by starting at index 1; the scan itself still begins
  // at 0, so it sees that quote and looks for its partner.
  const std::size_t fileStart = (!text.empty() && text[0] == u'"') ? 1 : 0;
  std::size_t fileEnd = text.size();
  std::optional<std::size_t> parametersStart;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'"') {
      const std::size_t next = text.find(u'"', i + 1);
      if (next == std::u16string::npos) break;  // the rest belongs to the file
      // Turning the closing quote into a blank lets the next round end the file there. For "C:\a
      // b\s.exe" /x in quotes as shown, the file is C:\a b\s.exe and the parameters are " /x",
      // with their blank.
      text[next] = u' ';
      i = next;
      continue;
    }
    if (c == u' ') {
      fileEnd = i;
      parametersStart = i + 1;
      break;
    }
    // The slash stays with the parameters: setup.exe/s gives setup.exe and /s.
    if (c == u'/' && i > 0) {
      fileEnd = i;
      parametersStart = i;
      break;
    }
    ++i;
  }
  SetupCommandParts parts;
  // A command that is just one quote has both positions at 1, so the file stays empty.
  if (fileEnd > fileStart) parts.file = text.substr(fileStart, fileEnd - fileStart);
  if (parametersStart) parts.parameters = text.substr(*parametersStart);
  return parts;
}

std::u16string FileExtension(std::u16string_view file) {
  std::u16string name(file);
  const char16_t* extension = ExtensionOf(name.c_str());
  return extension != nullptr ? std::u16string(extension) : std::u16string();
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  }
  return true;
}

std::uint32_t ExitDelayAfter(bool isProgram, bool tempMode, bool presetup, bool setupCodeGiven,
                             std::uint32_t current) noexcept {
  if (presetup || !tempMode || setupCodeGiven || isProgram) return current;
  return kDocumentExitDelay;
}

bool IsRemovableTempFolder(std::u16string_view folder) {
  std::u16string last = NamePart(folder);
  // The length test comes first, so a shorter name, or none, is refused before any comparison.
  return last.size() >= 6 && EqualsIgnoringAsciiCase(last.substr(0, 6), u"QalSFX");
}

}  // namespace tobrix
