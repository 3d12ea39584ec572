// script_commands.cpp - the values of "Shortcut", "Delete" and "SavePath" taken apart into
// the data the front end's shortcut, delete and registry steps work with.
#include "sfx/script.h"

#include <algorithm>

#include "sfx/settings.h"
#include "support/format.h"
#include "support/path_utils.h"

namespace tobrix {
namespace {

constexpr std::size_t kTargetCapacity = 2048;
constexpr std::size_t kArgumentsCapacity = 1024;

bool IsSeparatorChar(char16_t c) noexcept { return c == u'\\' || c == u'/'; }
bool IsAsciiLetter(char16_t c) noexcept { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool StartsWithDriveLetter(std::u16string_view path) noexcept {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == u':';
}

// Start of the name part: after the last separator, else after a leading drive, else 0.
std::size_t NameStartOf(std::u16string_view path) noexcept {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsSeparatorChar(path[i])) return i + 1;
  }
  return StartsWithDriveLetter(path) ? 2 : 0;
}

// Length of the root of a path: "X:\" for a drive (3, whatever follows the colon), the
// part up to the backslash after the share name for \\server\share, else 0.
std::size_t RootLengthOf(std::u16string_view path) noexcept {
  if (StartsWithDriveLetter(path)) return 3;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    const std::size_t server = path.find(u'\\', 2);
    if (server == std::u16string_view::npos) return 0;
    const std::size_t share = path.find(u'\\', server + 1);
    return share == std::u16string_view::npos ? path.size() : share + 1;
  }
  return 0;
}

bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view tail) noexcept {
  if (text.size() < tail.size()) return false;
  text = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char16_t a = text[i], b = tail[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

void AppendBackslash(std::u16string& path) {
  if (!path.empty() && path.back() != u'\\') path.push_back(u'\\');
}

}  // namespace

ShortcutFields ShortcutFieldsOf(std::u16string_view value) {
  std::array<std::u16string, kScriptFieldCount> f = SplitScriptFields(value);
  ShortcutFields fields;
  fields.kind = std::move(f[0]);
  fields.target = std::move(f[1]);
  fields.subFolder = std::move(f[2]);
  fields.description = std::move(f[3]);
  fields.linkName = std::move(f[4]);
  fields.icon = std::move(f[5]);
  return fields;
}

ShortcutFolder ShortcutFolderOf(std::u16string_view kind) noexcept {
  if (kind.empty()) return ShortcutFolder::kDesktop;
  switch (kind[0]) {
    case u'P':
    case u'p':
      return ShortcutFolder::kPrograms;
    case u'T':
    case u't':
      return ShortcutFolder::kStartup;
    default:
      return ShortcutFolder::kDesktop;
  }
}

ShortcutTarget SplitShortcutTarget(std::u16string_view field, const PathProbe& probe) {
  const std::u16string_view f1 = field.substr(0, kTargetCapacity - 1);
  ShortcutTarget result;
  if (!f1.empty() && f1[0] == u'"') {
    std::u16string_view t = f1.substr(1);
    const std::size_t close = t.find(u'"');
    if (close != std::u16string_view::npos) {
      AssignCut(result.arguments, t.substr(close + 1), kArgumentsCapacity);
      t = t.substr(0, close);
    }
    result.target.assign(t);
    return result;
  }
  result.target.assign(f1);
  if (!probe || probe(f1) != PathKind::kMissing) return result;
  // The last blank or "/" after which the text before it names an existing file splits
  // the target from its arguments.
  for (std::size_t i = f1.size(); i-- > 1;) {
    if (f1[i] != u' ' && f1[i] != u'/') continue;
    if (probe(f1.substr(0, i)) != PathKind::kFile) continue;
    result.target.assign(f1.substr(0, i));
    if (f1[i] == u' ') {
      std::size_t start = i + 1;
      while (start < f1.size() && (f1[start] == u' ' || f1[start] == u'\t')) ++start;
      AssignCut(result.arguments, f1.substr(start), kArgumentsCapacity);
    } else {
      AssignCut(result.arguments, f1.substr(i), kArgumentsCapacity);
    }
    break;
  }
  return result;
}

std::u16string ShortcutLinkFolder(std::u16string_view specialFolder, std::u16string_view subFolder) {
  std::u16string folder(specialFolder);
  AppendBackslash(folder);
  if (!subFolder.empty()) {
    folder.append(subFolder);
    folder.push_back(u'\\');
  }
  return folder;
}

std::u16string ShortcutLinkPath(std::u16string_view linkFolder, const ShortcutFields& fields) {
  const std::u16string_view source = fields.linkName.empty() ? fields.target : fields.linkName;
  const std::u16string_view name = source.substr(NameStartOf(source));
  std::u16string path(linkFolder);
  path.append(name);
  if (!EndsWithIgnoringCase(name, u".lnk")) path.append(u".lnk");
  return path;
}

std::u16string ShortcutWorkingFolder(std::u16string_view targetFullPath) {
  std::u16string folder(targetFullPath.substr(0, NameStartOf(targetFullPath)));
  // The separator before the name goes, unless it is the separator of a root ("C:\", "\").
  if (!folder.empty() && IsSeparatorChar(folder.back())) {
    const bool driveRoot = folder.size() == 3 && StartsWithDriveLetter(folder);
    if (!driveRoot && folder.size() > 1) folder.pop_back();
  }
  return folder;
}

bool IsRootFolder(std::u16string_view folder) {
  return folder.size() < 4 || folder.size() <= RootLengthOf(folder);
}

DeletePlan PlanDelete(std::u16string_view currentFolder, std::u16string_view value) {
  DeletePlan plan;
  // The name is made safe as an entry name is, so that it stays inside the folder: no
  // drive, share or leading separator, nothing up to a parent-folder group, no control
  // characters; what still ends in a parent group names nothing to delete.
  std::u16string name(value.substr(0, std::min<std::size_t>(value.size(), kFolderCapacity - 1)));
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((i >= 2 && name[i] == u':') || name[i] < 32) name[i] = u'_';
  }
  name = SafeRelativeName(name);
  const bool parentAtEnd = name.size() >= 2 && name.compare(name.size() - 2, 2, u"..") == 0 &&
                           (name.size() == 2 || IsSeparatorChar(name[name.size() - 3]));
  if (name.empty() || parentAtEnd) return plan;
  plan.name = name;
  std::u16string pattern(currentFolder);
  const bool bareDrive = currentFolder.size() == 2 && StartsWithDriveLetter(currentFolder);
  if (!bareDrive) AppendBackslash(pattern);
  pattern.append(name);
  AssignCut(plan.pattern, pattern, kFolderCapacity);
  plan.stopAtFolders = IsRootFolder(currentFolder) && value.find_first_of(u"*?") != std::u16string_view::npos;
  return plan;
}

std::u16string DeleteFallbackName(std::u16string_view path, unsigned number) {
  return FormatText(u"%s.%u.tmp", {path, number});
}

std::u16string SavedPathValueName(std::u16string_view folder) {
  std::u16string name(folder.substr(0, kFolderCapacity - 1));
  for (char16_t& c : name) {
    if (c == u'/' || c == u':' || c == u'\\') c = u'%';
  }
  return name;
}

}  // namespace tobrix
