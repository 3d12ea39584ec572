// sfx_settings.h - the extraction settings the archive engine reads: which archive,
// which entries (the mask list), how existing files are treated, which times are set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// Capacity (terminator included) of the archive path.
inline constexpr std::size_t kArchivePathCapacity = 2048;

// Match mode for IsEntrySelected that compares whole paths, folder-aware.
inline constexpr int kMatchPathMode = 6;

// overwriteState values.
enum OverwriteState : int {
  kOverwriteAsk = 0,
  kOverwriteAll = 1,
  kOverwriteSkipAll = 2,
};

// One per process (the program entry owns it; tests make a fresh one). Filled by the
// front end just before ExtractArchive; during a run the engine changes only
// overwriteState and, for split archives, archivePath (it keeps the last volume's name).
class SfxSettings {
 public:
  SfxSettings() { Reset(); }

  // Every field back to its default, the mask list emptied.
  void Reset();

  // The archive the engine opens (cut to kArchivePathCapacity - 1 characters).
  void SetArchivePath(std::u16string_view path);
  [[nodiscard]] std::u16string_view ArchivePath() const noexcept { return archivePath_; }

  // The mask list: masks of entries to extract, in order.
  void AddFileMask(std::u16string_view mask);
  void ClearFileMasks() noexcept { fileMasks_.clear(); }
  [[nodiscard]] const std::vector<std::u16string>& FileMasks() const noexcept { return fileMasks_; }

  // The 1-based number of the first mask that matches entryName (backslash separators)
  // under matchMode (kMatchPathMode: folder-aware path matching, case ignored), or 0
  // when no mask matches. isFolder is accepted for the front end's exclusion rules and
  // does not change the result of plain masks.
  [[nodiscard]] int IsEntrySelected(std::u16string_view entryName, bool isFolder, int matchMode) const;

  int overwriteState = kOverwriteAsk;
  bool freshenOnly = false;
  bool updateOnly = false;
  bool setModificationTime = true;
  bool setCreationTime = false;
  bool setAccessTime = false;

 private:
  std::u16string archivePath_;
  std::vector<std::u16string> fileMasks_;
};

}  // namespace tobrix
