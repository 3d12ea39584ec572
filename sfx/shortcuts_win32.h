// shortcuts_win32.h - the "Shortcut" command on Windows: shell links in the user's
// desktop, Programs and Startup folders.
#pragma once

#include <string>

#include "sfx/script.h"

namespace tobrix {

struct SfxOptions;

// Saves a shell link to target at linkPath through IShellLinkW and IPersistFile. An empty
// workingFolder, description or arguments is left unset; the icon location is icon (or
// an empty text), index 0. True when the link file was saved; false on any failure, and
// nothing is reported.
bool CreateShortcut(const std::u16string& target, const std::u16string& linkPath, const std::u16string& workingFolder,
                    const std::u16string& description, const std::u16string& icon, const std::u16string& arguments);

// One "Shortcut" line, the current folder being the destination: the link goes to the
// Programs, Startup or desktop folder of options (the launching user's, which an
// elevated copy is handed) or, where that is empty, the current user's folder from the
// shell, below the line's sub-folder. Its folders are made, and the shell is told that
// the folder changed. Failures are skipped silently.
void MakeScriptShortcut(const SfxOptions& options, const ShortcutFields& fields);

}  // namespace tobrix
