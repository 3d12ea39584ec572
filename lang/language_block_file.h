// language_block_file.h - LoadLanguageBlock on the module's own file: a DiskFile adapter for
// the block search, kept inline so that the language library needs no archive engine.
#pragma once

#include <string_view>

#include "engine/disk_file.h"
#include "engine/error_reporter.h"
#include "lang/language_block.h"

namespace tobrix {

// Positioned reads through an open DiskFile; a failed seek or read reads as the end.
class DiskFileBlockSource final : public BlockSource {
 public:
  explicit DiskFileBlockSource(DiskFile& file) noexcept : file_(file) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) override {
    if (!file_.Seek(static_cast<std::int64_t>(offset), kSeekBegin)) return 0;
    std::size_t total = 0;
    while (total < n) {
      const std::size_t got = file_.Read(buffer + total, n - total);
      if (got == 0) break;
      total += got;
    }
    return total;
  }

 private:
  DiskFile& file_;
};

// Searches the named file for the language block and fills store; then applies the
// module's "RTL" dialog resource and, when the interface is right to left, the process
// layout. A name without any separator is taken from the module's folder. Reports
// nothing: a file that cannot be opened or read leaves the store empty. Entries that do
// not fit into memory end the run through reporter's memory error.
inline void LoadLanguageBlock(LanguageText& store, ErrorReporter& reporter, std::u16string_view fileName,
                              std::u16string_view modulePath) {
  {
    DiskFile file(reporter);
    file.SetReportFailures(false);
    if (file.Open(LanguageBlockFileName(fileName, modulePath), kOpenShareWrite)) {
      DiskFileBlockSource source(file);
      (void)LoadLanguageBlockFrom(store, source, &reporter);
    }
  }
  if (ApplyModuleDirection(store, ModuleHasRtlDialog())) SetProcessRightToLeftLayout();
}

}  // namespace tobrix
