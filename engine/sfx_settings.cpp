// sfx_settings.cpp - the extraction settings: defaults, the archive path and the mask
// list with the selection test the engine asks for every entry.
#include "engine/sfx_settings.h"

#include "support/wildcard.h"

namespace tobrix {

void SfxSettings::Reset() {
  archivePath_.clear();
  fileMasks_.clear();
  overwriteState = kOverwriteAsk;
  freshenOnly = false;
  updateOnly = false;
  setModificationTime = true;
  setCreationTime = false;
  setAccessTime = false;
}

void SfxSettings::SetArchivePath(std::u16string_view path) {
  archivePath_.assign(path.substr(0, kArchivePathCapacity - 1));
}

void SfxSettings::AddFileMask(std::u16string_view mask) { fileMasks_.emplace_back(mask); }

int SfxSettings::IsEntrySelected(std::u16string_view entryName, bool /*isFolder*/, int /*matchMode*/) const {
  // Every caller compares whole paths; the mode is kept for the interface's sake.
  for (std::size_t i = 0; i < fileMasks_.size(); ++i) {
    if (MaskMatchesName(fileMasks_[i], entryName)) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace tobrix
