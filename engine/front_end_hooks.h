// front_end_hooks.h - the archive engine's calls into the front end: announcements,
// progress, the replace question, the password request, cancel polling and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/error_reporter.h"

namespace tobrix {

class ProtectedPassword;

// Answers of AskReplace.
enum ReplaceAnswer : int {
  kReplaceYes = 0,
  kReplaceNo = 1,
  kReplaceYesToAll = 2,
  kReplaceNoToAll = 3,
  kReplaceRename = 4,
  kReplaceCancel = 6,
};

// Capacity (terminator included) of the path buffer AskReplace receives.
inline constexpr std::size_t kReplacePathCapacity = 2048;

// Everything the engine asks of a front end. One front-end object serves both this
// interface and ErrorReporter's message output (EngineMessageOutput). The Windows
// dialogs, the console and the tests' scripted fake implement it.
class FrontEndHooks : public EngineMessageOutput {
 public:
  // A run starts, a split archive switches to its first volume, or reading crossed into
  // the next volume. testing is always false. Writes the plain line "Extracting from %s"
  // with the file-name part of archivePath.
  virtual void AnnounceArchive(bool testing, std::u16string_view archivePath) = 0;

  // The entry about to be extracted (skipping is always false). Returns false once the
  // user has cancelled: the engine then stops the current block.
  virtual bool AnnounceEntry(std::u16string_view entryName, bool skipping) = 0;

  // Progress: bytes done of this entry and its uncompressed size, archive bytes read so
  // far over all volumes and the total size of all volumes. The front end shows the last
  // two as a percentage and processes at most one window message.
  virtual void ReportProgress(std::uint64_t entryDone, std::uint64_t entrySize,
                              std::uint64_t archiveRead, std::uint64_t archiveTotal) = 0;

  // Password for an encrypted entry (mode is always 1). Returns true with store filled,
  // false when the user cancelled (the front end then also sets its cancel flag and
  // leaves the store empty).
  virtual bool RequestPassword(int mode, std::u16string_view entryName, ProtectedPassword& store) = 0;

  // May the existing file in pathBuffer (kReplacePathCapacity characters, terminated) be
  // replaced by the archived file of this size and engine time (ns since 1601 UTC, 0 =
  // none)? Returns a ReplaceAnswer; for kReplaceRename the buffer holds the new name as
  // typed (a bare name or a path).
  virtual int AskReplace(char16_t* pathBuffer, std::uint64_t archivedSize, std::uint64_t archivedTime) = 0;

  // Polled by the engine; the same flag as CancelRequested.
  [[nodiscard]] bool IsCancelled() { return CancelRequested(); }
};

}  // namespace tobrix
