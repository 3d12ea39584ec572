// shortcuts_win32.cpp - shell links for the "Shortcut" command (see shortcuts_win32.h).
#include "sfx/shortcuts_win32.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "sfx/settings.h"
#include "sfx/win32_handles_win32.h"
#include "support/file_system.h"
#include "support/path_utils.h"

namespace tobrix {
namespace {

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The current user's special folder from the shell; empty when the shell has none.
std::u16string ShellFolder(int csidl) {
  PIDLIST_ABSOLUTE items = nullptr;
  if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &items)) || items == nullptr) return {};
  wchar_t path[MAX_PATH + 1] = {};
  const bool found = SHGetPathFromIDListW(items, path) != FALSE;
  CoTaskMemFree(items);
  return found ? std::u16string(reinterpret_cast<const char16_t*>(path)) : std::u16string();
}

std::u16string SpecialFolder(const SfxOptions& options, ShortcutFolder kind) {
  switch (kind) {
    case ShortcutFolder::kPrograms:
      return !options.userProgramsFolder.empty() ? options.userProgramsFolder : ShellFolder(CSIDL_PROGRAMS);
    case ShortcutFolder::kStartup:
      return !options.userStartupFolder.empty() ? options.userStartupFolder : ShellFolder(CSIDL_STARTUP);
    case ShortcutFolder::kDesktop:
      break;
  }
  return !options.userDesktopFolder.empty() ? options.userDesktopFolder : ShellFolder(CSIDL_DESKTOPDIRECTORY);
}

PathKind ProbePath(std::u16string_view path) {
  const std::uint32_t attributes = ReadAttributes(path);
  if (attributes == kInvalidFileAttributes) return PathKind::kMissing;
  return IsFolderAttr(attributes) ? PathKind::kFolder : PathKind::kFile;
}

}  // namespace

// The shell link class, spelled out: the system's GUID library would bring every GUID it
// knows into the module.
constexpr CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool CreateShortcut(const std::u16string& target, const std::u16string& linkPath, const std::u16string& workingFolder,
                    const std::u16string& description, const std::u16string& icon, const std::u16string& arguments) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW), link.put_void()))) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(__uuidof(IPersistFile), file.put_void()))) return false;
  if (FAILED(link->SetPath(W(target)))) return false;
  if (!description.empty() && FAILED(link->SetDescription(W(description)))) return false;
  if (FAILED(link->SetIconLocation(W(icon), 0))) return false;
  if (!arguments.empty() && FAILED(link->SetArguments(W(arguments)))) return false;
  if (!workingFolder.empty() && FAILED(link->SetWorkingDirectory(W(workingFolder)))) return false;
  return SUCCEEDED(file->Save(W(linkPath), TRUE));
}

void MakeScriptShortcut(const SfxOptions& options, const ShortcutFields& fields) {
  const std::u16string special = SpecialFolder(options, ShortcutFolderOf(fields.kind));
  if (special.empty()) return;  // no folder to put it in
  const std::u16string linkFolder = ShortcutLinkFolder(special, fields.subFolder);
  // A lambda, not the function's address: a function pointer in the std::function would
  // pull the runtime's pointer type information into the module.
  const ShortcutTarget target = SplitShortcutTarget(fields.target, [](std::u16string_view p) { return ProbePath(p); });
  const std::u16string icon = fields.icon.empty() ? std::u16string() : ExpandFullPath(fields.icon);
  const std::u16string targetPath = ExpandFullPath(target.target);
  const std::u16string linkPath = ShortcutLinkPath(linkFolder, fields);
  (void)MakeFolderTree(linkPath, true);
  (void)CreateShortcut(targetPath, linkPath, ShortcutWorkingFolder(targetPath), fields.description, icon,
                       target.arguments);
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, W(linkFolder), nullptr);
}

}  // namespace tobrix
