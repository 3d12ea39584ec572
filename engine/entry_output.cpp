// entry_output.cpp - the output file of one entry: names that lead through a link are
// refused, an existing file is replaced only by a complete and checked new one written
// beside it, and a file that was not completed is removed.
#include <string>

#include "engine/disk_file.h"
#include "engine/system_error.h"
#include "engine/zip_session.h"
#include "support/file_system.h"
#include "support/path_links.h"
#include "support/path_utils.h"
#include "support/system_random.h"

namespace tobrix {
namespace {

constexpr unsigned kOutputFlags = kCreateWriteOnly | kCreateShareRead;

std::size_t FolderLength(const std::u16string& name) noexcept {
  const std::size_t leaf = static_cast<std::size_t>(NameStart(name.c_str()) - name.c_str());
  return leaf > 0 ? leaf - 1 : 0;
}

}  // namespace

bool ZipSession::RefuseLinkedName(bool folder) {
  // Whoever may write in the destination may have put links there; writing, creating
  // or stamping through one would reach whatever it points at.
  std::size_t link = 0;
  if (folder) {
    link = LinkInPath(name_, true);
  } else {
    const std::u16string_view folderPart(name_.data(), FolderLength(name_));
    if (!folderPart.empty() && folderPart != linkFreeFolder_) {
      link = LinkInPath(folderPart, true);
      if (link == 0) linkFreeFolder_.assign(folderPart);
    }
  }
  if (link == 0) return false;
  SetLastSystemError(SystemErrorOfKind(SystemErrorKind::kStoppedAtLink));
  if (folder) {
    ShowEntryMessage(20);
    reporter_.ReportSystemError();
  } else {
    reporter_.ReportCreateError(ArchivePath(), name_);
  }
  RaiseWorst(kZipCreateError);
  return true;
}

bool ZipSession::CreateOutputFile() {
  replacing_ = false;
  if (output_->IsOpened()) return true;  // ProcessEntry made a new file already
  const bool exists = existingAttributes_ != kInvalidFileAttributes;
  if (exists && (!IsFolderAttr(existingAttributes_) || IsLinkAttr(existingAttributes_))) {
    if (CreateBesideExisting()) {
      replacing_ = true;
      return true;
    }
    reporter_.ReportCreateError(ArchivePath(), name_);
    return false;
  }
  // A folder of the name: the create below fails and says so.
  if (exists && !IsPlainAttr(existingAttributes_)) (void)ClearAttributes(name_);
  // Where nothing was found, nothing may be truncated or followed should something
  // appear meanwhile.
  const unsigned flags = kOutputFlags | (exists ? 0u : kCreateNewOnly);
  if (!output_->Create(name_, flags)) {
    (void)MakeFolderTree(name_, true);
    if (!output_->Create(name_, flags)) {
      reporter_.ReportCreateError(ArchivePath(), name_);
      return false;
    }
  }
  return true;
}

bool ZipSession::CreateBesideExisting() {
  // In the same folder, so that the rename stays on one file system; under a name
  // nobody can guess, created exclusively, so that nothing planted there is followed.
  const std::size_t leaf = static_cast<std::size_t>(NameStart(name_.c_str()) - name_.c_str());
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::u16string temporary = name_.substr(0, leaf) + u"~tobrix-";
    const std::uint32_t number = SystemRandom32();
    for (int shift = 28; shift >= 0; shift -= 4) temporary += kHex[(number >> shift) & 0xF];
    temporary += u".tmp";
    if (temporary.size() > kNameCapacity - 1) return false;
    if (output_->Create(temporary, kOutputFlags | kCreateNewOnly | kCreateShareDelete)) return true;
    const std::uint32_t error = GetLastSystemError();
    const bool taken = PathExists(temporary);
    SetLastSystemError(error);  // the reason the caller reports
    if (!taken) return false;
  }
  return false;
}

ZipStatus ZipSession::FinishOutputFile(ZipStatus result, bool remove) {
  if (remove || (replacing_ && result != kZipOk)) {
    DiscardOutputFile();
    return result;
  }
  if (replacing_ && !CommitReplace()) {
    DiscardOutputFile();
    return kZipCreateError;
  }
  CloseOutputFile();
  return result;
}

bool ZipSession::CommitReplace() {
  const std::uint32_t old = ReadAttributes(name_);
  bool cleared = false;
  if (old != kInvalidFileAttributes && IsLinkAttr(old)) {
    // A folder link cannot be renamed over; it goes as itself, never what it points at.
    if (IsFolderAttr(old)) (void)RemoveFolder(name_);
  } else if (old != kInvalidFileAttributes && !IsPlainAttr(old)) {
    // A read-only file refuses the rename on Windows.
    cleared = ClearAttributes(name_);
  }
  if (output_->RenameOver(name_)) return true;
  const std::uint32_t error = GetLastSystemError();
  if (cleared) (void)WriteAttributes(name_, old);
  SetLastSystemError(error);
  reporter_.ReportCreateError(ArchivePath(), name_);
  return false;
}

void ZipSession::DiscardOutputFile() {
  // Neither times nor attributes: a read-only file could not be deleted on Windows.
  if (output_ != nullptr && !output_->FileName().empty()) (void)output_->Delete();
  replacing_ = false;
}

}  // namespace tobrix
