// extractor.cpp - the extraction driver: one run over the central directory, each
// entry's local header, safe name, overlap check, folders, existing files and data.
#include "engine/extractor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/inflate.h"
#include "codec/wipe_memory.h"
#include "engine/disk_file.h"
#include "engine/front_end_hooks.h"
#include "engine/sfx_settings.h"
#include "engine/volumes.h"
#include "engine/zip_session.h"
#include "support/file_system.h"
#include "support/path_links.h"
#include "support/path_utils.h"
#include "support/text_buffer.h"

namespace tobrix {
namespace {

// Whether (s, l) and (o, m) share a byte. A span that encloses another counts as well:
// its data would hold the other entry's header and data.
bool SpansOverlap(std::uint64_t s, std::uint64_t l, std::uint64_t o, std::uint64_t m) {
  return s < o + m && o < s + l;
}

// The largest file position; archive offsets and sizes beyond it come from no real file.
constexpr std::uint64_t kMaxFilePosition = static_cast<std::uint64_t>(INT64_MAX);

}  // namespace

std::uint32_t ExtractArchive(SfxSettings& settings, FrontEndHooks& hooks, ErrorReporter& reporter) {
  std::unique_ptr<ZipSession> session;
  try {
    session = std::make_unique<ZipSession>(settings, hooks, reporter);
  } catch (const std::bad_alloc&) {
    reporter.ReportMemoryError();
    reporter.SetErrorCode(kExitOutOfMemory);
    return kExitOutOfMemory;
  }
  return session->Run();
}

ZipSession::ZipSession(SfxSettings& settings, FrontEndHooks& hooks, ErrorReporter& reporter)
    : settings_(settings), hooks_(hooks), reporter_(reporter), password_(&protectionSink_) {
  protectionSink_.reporter = &reporter;
}

ZipSession::~ZipSession() { Cleanup(); }

void ZipSession::Cleanup() noexcept {
  if (output_ != nullptr) {
    // A file whose data was not completely written and checked is removed, as a
    // cancelled one is; a replaced file stays as it was.
    if (output_->IsOpened()) (void)output_->Delete();
    output_.reset();
  }
  ReleaseFixedTables(inflateState_);
  archive_.reset();
  std::vector<std::uint8_t>().swap(buffer_);
  std::vector<std::uint8_t>().swap(extra_);
  std::vector<std::uint8_t>().swap(window_);
  password_.Clear();
  aesDecryptor_.Wipe();
  // The keys stand for the password: a plain assignment could be dropped as a store
  // nobody reads again.
  WipeMemory(&zipCryptKeys_, sizeof zipCryptKeys_);
}

std::uint32_t ZipSession::Run() {
  std::uint32_t code = kExitSuccess;
  try {
    buffer_.assign(kInputAllocated, 0);
    window_.resize(kOutputWindow);
    // One file object serves every output file of the run.
    output_ = std::make_unique<DiskFile>(reporter_);
    entries_.reserve(kEntriesPerBlock);
  } catch (const std::bad_alloc&) {
    reporter_.ReportMemoryError();
    Cleanup();
    reporter_.SetErrorCode(kExitOutOfMemory);
    return kExitOutOfMemory;
  }
  cursor_.next = buffer_.data();
  cursor_.count = 0;
  inflateState_.ResetForRun();
  try {
    const ZipStatus status = ProcessArchive();
    code = hooks_.IsCancelled() ? static_cast<std::uint32_t>(kExitCancelled) : ExitCodeForStatus(status);
  } catch (const QalExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    reporter_.ReportMemoryError();
    code = kExitOutOfMemory;
  } catch (...) {
    // The one place that turns any other failure into an exit code, so that a defect
    // in one run cannot take the front end down with it.
    reporter_.ReportText(u"UnZip: Internal error 1");
    code = kExitFatal;
  }
  Cleanup();
  if (code != kExitSuccess) reporter_.SetErrorCode(code);
  return code;
}

std::u16string_view ZipSession::ArchivePath() const noexcept { return settings_.ArchivePath(); }

void ZipSession::ShowEntryMessage(int code) {
  EngineMessage m;
  m.code = code;
  m.args[0] = std::u16string(ArchivePath());
  m.args[1] = name_;
  reporter_.ShowEngineMessage(m);
}

std::uint64_t ZipSession::ArchiveBytesRead() const noexcept {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(filePosition_, 0)) + passedVolumeSize_;
}

void ZipSession::PumpMessages() { hooks_.PumpMessages(); }
bool ZipSession::CancelRequested() { return hooks_.IsCancelled(); }
void ZipSession::ReportProgress() {
  hooks_.ReportProgress(uncompressedSize_ - uncompressedLeft_, uncompressedSize_, ArchiveBytesRead(), totalVolumeSize_);
}

ZipStatus ZipSession::ExtractEntries() {
  hooks_.AnnounceArchive(false, ArchivePath());
  filesCreated_ = 0;
  for (;;) {
    if (hooks_.IsCancelled()) break;
    ReadCentralBlock();
    // Where the central directory continues: the loaded block, the position within it
    // and the bytes left in it.
    std::uint8_t* start = buffer_.data();
    const std::int64_t offsetInBlock = cursor_.next - start;
    const std::int64_t remembered = cursor_.count;
    const std::int64_t blockPosition = filePosition_ - (offsetInBlock + remembered);

    if (multiVolume_) {
      if (endRecordPath_.empty()) {
        endRecordPath_ = std::u16string(ArchivePath());
        endRecordPrefix_ = prefixLength_;
      }
      SwitchToVolume(0);
      hooks_.AnnounceArchive(false, ArchivePath());
    }
    blockEnded_ = false;
    for (std::size_t k = 0; k < entries_.size() && !blockEnded_ && !passwordCancelled_; ++k) {
      index_ = static_cast<std::int64_t>(kEntriesPerBlock) * blockNumber_ + static_cast<std::int64_t>(k);
      ProcessEntry(entries_[k]);
    }
    if (passwordCancelled_) break;

    archive_->Seek(blockPosition, kSeekBegin);
    filePosition_ = blockPosition;
    const std::size_t got = FillInputBuffer(start, kInputBlock);
    (void)got;
    bufferFilePos_ = multiVolume_ ? -1 : blockPosition;
    cursor_.next = start + offsetInBlock;
    cursor_.count = remembered;
    ++blockNumber_;
    if (stop_) break;
  }
  return EndOfRun();
}

bool ZipSession::LocateLocalHeader(const EntryInfo& entry) {
  const auto offset = static_cast<std::int64_t>(entry.localHeaderOffset);
  // An offset past any file position counts as one before the file.
  std::int64_t p = -1;
  if (entry.localHeaderOffset <= kMaxFilePosition && __builtin_add_overflow(prefixLength_, offset, &p)) p = -1;
  if (p < 0) {
    reporter_.ReportArchiveCorrupt(ArchivePath());
    if (index_ != 0 || prefixLength_ == 0) {
      RaiseWorst(kZipBadError);
      return false;
    }
    RaiseWorst(kZipError);
    savedPrefix_ = prefixLength_;
    prefixLength_ = 0;
    p = entry.localHeaderOffset <= kMaxFilePosition ? offset : -1;
    if (p < 0) {
      reporter_.ReportArchiveCorrupt(ArchivePath());
      RaiseWorst(kZipBadError);
      return false;
    }
  }
  const std::int64_t block = p - p % static_cast<std::int64_t>(kInputBlock);
  const std::int64_t r = p - block;
  std::uint8_t* start = buffer_.data();
  if (block == bufferFilePos_ && !multiVolume_) {
    cursor_.count += (cursor_.next - start) - r;
    cursor_.next = start + r;
  } else {
    archive_->Seek(block, kSeekBegin);
    bufferFilePos_ = archive_->Tell();
    filePosition_ = bufferFilePos_;
    const std::size_t got = FillInputBuffer(start, kInputBlock);
    if (got == 0) {
      cursor_.count = 0;
      reporter_.ReportArchiveCorrupt(ArchivePath());
      RaiseWorst(kZipBadError);
      return false;
    }
    if (multiVolume_) bufferFilePos_ = -1;
    cursor_.next = start + r;
    cursor_.count = static_cast<std::int64_t>(got) - r;
  }
  std::uint8_t sig[4];
  if (ReadHeaderBytes(sig, 4) == 4 && HasSignature(sig, kLocalHeaderType)) return true;

  bool retry = false;
  if (index_ == 0) {
    if (prefixLength_ != 0) {
      savedPrefix_ = prefixLength_;
      prefixLength_ = 0;
      retry = true;
    } else if (savedPrefix_ != 0) {
      prefixLength_ = savedPrefix_;
      retry = true;
    }
  } else if (prefixLength_ == 0 && savedPrefix_ != 0) {
    prefixLength_ = savedPrefix_;
    retry = true;
  }
  if (retry && SeekArchive(offset) == kZipOk && ReadHeaderBytes(sig, 4) == 4 &&
      HasSignature(sig, kLocalHeaderType)) {
    return true;
  }
  reporter_.ReportArchiveCorrupt(ArchivePath());
  RaiseWorst(kZipBadError);
  return false;
}

bool ZipSession::OverlapCheck(const EntryInfo& entry, std::uint64_t spanLength) {
  const std::uint64_t o = entry.localHeaderOffset;
  bool overlap = false;
  if (hasPrevious_ && entry.volume == previousVolume_ && o < previousEnd_ && previousEnd_ - o > 512) {
    overlap = SpansOverlap(previous_.start, previous_.length, o, spanLength);
    if (!overlap) {
      // The remembered spans share no byte with each other, so of those on this volume
      // only the last one starting at or before o and the first one after it can meet
      // (o, spanLength): a lookup instead of a walk over all of them.
      const auto after = spans_.upper_bound(EntrySpan{o, ~std::uint64_t{0}, entry.volume});
      if (after != spans_.end() && after->volume == entry.volume) {
        overlap = SpansOverlap(after->start, after->length, o, spanLength);
      }
      if (!overlap && after != spans_.begin()) {
        const EntrySpan& before = *std::prev(after);
        overlap = before.volume == entry.volume && SpansOverlap(before.start, before.length, o, spanLength);
      }
    }
    if (overlap) {
      ShowEntryMessage(28);
      stop_ = true;
      worst_ = kZipBadError;
    } else {
      spans_.insert({o, spanLength, entry.volume});
    }
  }
  previous_ = {o, spanLength, entry.volume};
  previousEnd_ = o + spanLength;
  previousVolume_ = entry.volume;
  hasPrevious_ = true;
  return overlap;
}

void ZipSession::ReportHeaderCorrupt() {
  ShowEntryMessage(28);
}

void ZipSession::ProcessEntry(EntryInfo& entry) {
  if (entry.volume > end_.thisDisk) {
    // Volumes run from 0 to the end record's; a number past them names no data, and
    // would keep the entry out of the overlap check, which compares one volume's spans.
    name_ = entry.name;
    ReportHeaderCorrupt();
    RaiseWorst(kZipBadError);
    return;
  }
  if (multiVolume_ && static_cast<std::int64_t>(entry.volume) != currentVolume_) SwitchToVolume(entry.volume);
  if (!LocateLocalHeader(entry)) return;

  std::uint8_t rest[kLocalHeaderRest];
  if (ReadHeaderBytes(rest, kLocalHeaderRest) != kLocalHeaderRest) {
    reporter_.ReportArchiveCorrupt(ArchivePath());
    worst_ = kZipEndOfData;
    return;
  }
  local_ = ParseLocalHeader(rest);
  {
    std::uint16_t flags = local_.flags;
    const ZipStatus r = ReadEntryName(local_.nameLength, flags, 0, 0);
    name_ = entry.name;
    RaiseWorst(r);
    if (r > kZipWarning) {
      ReportHeaderCorrupt();
      return;
    }
    const ZipStatus e = ReadExtraField(local_.extraLength);
    RaiseWorst(e);
    if (e > kZipWarning) {
      ReportHeaderCorrupt();
      return;
    }
  }
  const std::uint8_t* area = extra_.data();
  const std::size_t areaLength = extra_.size();
  {
    const bool escaped = entry.sizesEscaped || local_.compressedSize == kEscape32 || local_.uncompressedSize == kEscape32;
    Zip64Values values{local_.uncompressedSize, local_.compressedSize, 0, 0};
    (void)ParseZip64Field(area, areaLength, true, values, zip64_);
    local_.uncompressedSize = values.uncompressedSize;
    local_.compressedSize = values.compressedSize;
    // The data is read with the local header's values while the overlap check and the
    // listing went by the central ones: a local header that tells another story is a
    // lie (a short central size would let many entries read one shared stretch).
    if ((local_.flags & kFlagDataDescriptor) == 0 &&
        (local_.crc32 != entry.crc32 ||
         (!escaped && (local_.compressedSize != entry.compressedSize || local_.uncompressedSize != entry.uncompressedSize)))) {
      name_ = entry.name;
      ReportHeaderCorrupt();
      RaiseWorst(kZipBadError);
      return;
    }
  }
  if ((local_.flags & kFlagDataDescriptor) != 0) {
    local_.crc32 = entry.crc32;
    local_.compressedSize = entry.compressedSize;
    local_.uncompressedSize = entry.uncompressedSize;
  }
  times_ = entry.times;
  (void)ParseTimeFields(area, areaLength, times_);
  (void)ParseAesField(area, areaLength, local_.method, aes_);
  encrypted_ = false;

  name_ = entry.name;
  attributes_ = entry.externalAttributes;
  programBits_ = entry.host == 3 ? (entry.externalAttributes >> 16) & 0111 : 0;
  const bool folder = DetectDirectory(name_, entry.host, entry.uncompressedSize, attributes_);
  if (name_.size() >= 2) {
    for (std::size_t i = 2; i < name_.size(); ++i) {
      if (name_[i] == u':') name_[i] = u'_';
    }
  }
  // Windows refuses control characters in names; elsewhere they would reach terminals
  // and scripts that list the files.
  for (char16_t& c : name_) {
    if (c < 32) c = u'_';
  }
  name_ = SafeRelativeName(name_);

  // The span covers what will be read: the local header's compressed size (equal to the
  // central one unless a ZIP64 field stands in for a size). A span that would end past
  // any file position is refused, so neither it nor the reader's counts can wrap.
  const std::uint64_t head = 30u + local_.nameLength + local_.extraLength;
  if (entry.localHeaderOffset > kMaxFilePosition - head ||
      local_.compressedSize > kMaxFilePosition - head - entry.localHeaderOffset) {
    ReportHeaderCorrupt();
    RaiseWorst(kZipBadError);
    return;
  }
  const std::uint64_t span = head + (folder ? 0u : local_.compressedSize);
  if (OverlapCheck(entry, span)) {
    blockEnded_ = true;
    return;
  }
  if (!hooks_.AnnounceEntry(name_, false)) {
    blockEnded_ = true;
    return;
  }
  if (folder) {
    ExtractFolder(entry);
    return;
  }
  if (RefuseLinkedName(false)) return;

  // A plain entry whose name is free is created at once with a create that fails when
  // anything of the name exists: that answers the lookup with the same call that makes
  // the file. Anything else (an existing object, a missing folder, an encrypted entry
  // whose password step comes first, a name whose trailing dot or space the lookup would
  // strip) takes the lookup below and creates the file in ExtractEntry.
  bool created = false;
  if (!entry.encrypted && !settings_.freshenOnly && !name_.empty() && name_.back() != u'.' && name_.back() != u' ') {
    created = output_->Create(name_, kCreateWriteOnly | kCreateShareRead | kCreateNewOnly);
  }
  existingAttributes_ = kInvalidFileAttributes;
  const int existing = created ? -1 : CompareWithExisting(name_);
  const int state = settings_.overwriteState;
  bool ask = false;
  bool skip = false;
  if (existing < 0) {
    skip = settings_.freshenOnly;
  } else if (existing == 0) {
    skip = state == kOverwriteSkipAll;
    ask = state != kOverwriteSkipAll && state != kOverwriteAll;
  } else {
    skip = state == kOverwriteSkipAll || settings_.updateOnly || settings_.freshenOnly;
    ask = !skip && state != kOverwriteAll;
  }
  if (skip) return;
  if (ask) {
    const int answer = ConfirmReplace(name_, entry.uncompressedSize, times_.modification);
    if (answer == kReplaceCancel) {
      stop_ = true;
      blockEnded_ = true;
      return;
    }
    if (answer != kReplaceYes) return;
  }

  compressedLeft_ = static_cast<std::int64_t>(local_.compressedSize);
  hasSetAside_ = false;
  if (entry.encrypted) {
    const ZipStatus r = PrepareEncryptedEntry(entry);
    if (r == kZipPasswordCancelled) {
      EngineMessage m;
      m.code = 2;
      reporter_.ShowEngineMessage(m);
      passwordCancelled_ = true;
      return;
    }
    if (r != kZipOk) {
      RaiseWorst(r);
      ReportHeaderCorrupt();
      return;
    }
  }
  RaiseWorst(ExtractEntry(entry));
  // Nothing of one entry's cipher state is left for the next (or for the heap).
  if (entry.encrypted) WipeMemory(&zipCryptKeys_, sizeof zipCryptKeys_);
}

void ZipSession::ExtractFolder(const EntryInfo& entry) {
  if (settings_.freshenOnly || name_.empty()) return;
  if (RefuseLinkedName(true)) return;
  const std::uint32_t attributes = entry.host == 0 || entry.host == 11 ? attributes_ : 0;
  if (!PathExists(name_)) {
    bool made = MakeFolder(name_, true, attributes);
    if (!made) {
      (void)MakeFolderTree(name_, true);
      made = MakeFolder(name_, true, attributes);
    }
    if (!made) {
      ShowEntryMessage(20);
      reporter_.ReportSystemError();
      // Ends the run as a file that cannot be created does, not as a success.
      reporter_.SetErrorCode(kExitCannotCreate);
      RaiseWorst(kZipCreateError);
      return;
    }
    ++filesCreated_;
  }
  folders_.push_back(DirectoryTimes{name_, times_});
}

int ZipSession::CompareWithExisting(std::u16string_view name) {
  FoundFile found;
  existingAttributes_ = kInvalidFileAttributes;
  if (!LookUpName(name, found)) return -1;
  existingAttributes_ = found.attributes;
  return times_.modification > found.modificationTime ? 0 : 1;
}

int ZipSession::ConfirmReplace(std::u16string& path, std::uint64_t size, EngineTime time) {
  for (;;) {
    if (settings_.overwriteState == kOverwriteSkipAll) return kReplaceNo;
    // The existing file's attributes are cleared only when the new file, complete and
    // checked, takes its place: a failed replace leaves it as it was.
    if (settings_.overwriteState == kOverwriteAll) return kReplaceYes;
    char16_t answerPath[kReplacePathCapacity];
    CopyText(answerPath, kReplacePathCapacity, path);
    const int answer = hooks_.AskReplace(answerPath, size, time);
    answerPath[kReplacePathCapacity - 1] = 0;
    switch (answer) {
      case kReplaceYes:
        return kReplaceYes;
      case kReplaceYesToAll:
        settings_.overwriteState = kOverwriteAll;
        return kReplaceYes;
      case kReplaceNoToAll:
        settings_.overwriteState = kOverwriteSkipAll;
        return kReplaceNo;
      case kReplaceRename: {
        const std::u16string_view typed(answerPath);
        const bool bareName = typed.find_first_of(u"\\/") == std::u16string_view::npos &&
                              !(typed.size() >= 2 && typed[1] == u':');
        if (bareName) {
          char16_t renamed[kNameCapacity];
          CopyText(renamed, kNameCapacity, path);
          ReplaceName(renamed, typed.data(), kNameCapacity);
          path = renamed;
        } else {
          path = std::u16string(typed.substr(0, kNameCapacity - 1));
        }
        existingAttributes_ = ReadAttributes(path);
        if (existingAttributes_ == kInvalidFileAttributes) return kReplaceYes;
        continue;  // the new name exists as well: ask again for it
      }
      case kReplaceCancel:
        return kReplaceCancel;
      default:
        return kReplaceNo;
    }
  }
}

ZipStatus ZipSession::ExtractEntry(const EntryInfo& entry) {
  runningCrc_ = 0xFFFFFFFFu;
  // The output may already be open: ProcessEntry creates a new file where it can.
  if (!CreateOutputFile()) return kZipCreateError;
  const std::uint64_t u = local_.uncompressedSize;
  const std::uint64_t c = local_.compressedSize;
  preallocated_ = false;
  // The size ratio and the comparison with the archive's length keep a small or lying
  // archive from making the program claim huge files.
  if (u > 1000000 && u / 1024 < c && (u <= 100000000 || c < static_cast<std::uint64_t>(archiveLength_))) {
    output_->Seek(static_cast<std::int64_t>(u), kSeekBegin);
    (void)output_->SetEnd();
    output_->Seek(0, kSeekBegin);
    preallocated_ = true;
  }
  ++filesCreated_;
  uncompressedLeft_ = u;
  uncompressedSize_ = u;
  LimitInputToEntry();

  ZipStatus result = kZipOk;
  switch (local_.method) {
    case kMethodStored:
      CopyStored();
      break;
    case kMethodDeflate:
    case kMethodDeflate64: {
      const int r = Inflate(inflateState_, *this, local_.method == kMethodDeflate64);
      result = r == 0 ? kZipOk : (r == 3 ? kZipMemoryError : kZipError);
      break;
    }
    default:
      reporter_.ReportUnknownMethod(ArchivePath(), name_);
      RestoreInput();
      DiscardOutputFile();
      return kZipWarning;
  }
  bool remove = hooks_.IsCancelled();
  if (result == kZipMemoryError) reporter_.ReportMemoryError();
  bool checkCrc = true;
  if (aes_.isAes) {
    if (!CheckAesEntryMac()) {
      if (result <= kZipError) ReportChecksumError(entry);
      remove = true;
      result = std::max<ZipStatus>(result, kZipError);
      checkCrc = false;
    } else if (!aes_.ae1) {
      checkCrc = false;
    }
  }
  if (checkCrc && ~runningCrc_ != local_.crc32) {
    if (result <= kZipError) ReportChecksumError(entry);
    remove = true;
    // A memory failure keeps its own result, so the run does not call the archive corrupt.
    result = std::max<ZipStatus>(result, kZipError);
  }
  if (preallocated_ && (result != kZipOk || uncompressedLeft_ != 0)) (void)output_->SetEnd();
  result = FinishOutputFile(result, remove);
  RestoreInput();
  return result;
}

void ZipSession::ReportChecksumError(const EntryInfo& entry) {
  ShowEntryMessage(entry.encrypted ? 4 : 3);
}

void ZipSession::CopyStored() {
  std::uint8_t* window = window_.data();
  std::size_t fill = 0;
  std::uint64_t done = 0;
  for (;;) {
    while (fill < kOutputWindow) {
      if (cursor_.count > 0) {
        const std::size_t take = std::min<std::size_t>(kOutputWindow - fill, static_cast<std::size_t>(cursor_.count));
        std::memcpy(window + fill, cursor_.next, take);
        cursor_.next += take;
        cursor_.count -= static_cast<std::int64_t>(take);
        fill += take;
        continue;
      }
      const int b = ReadEntryByte();
      if (b < 0) break;
      window[fill++] = static_cast<std::uint8_t>(b);
    }
    if (fill < kOutputWindow) {
      if (fill > 0) FlushOutput(window, fill);
      return;
    }
    done += kOutputWindow;
    hooks_.ReportProgress(done, uncompressedSize_, ArchiveBytesRead(), totalVolumeSize_);
    hooks_.PumpMessages();
    FlushOutput(window, kOutputWindow);
    fill = 0;
    if (hooks_.IsCancelled()) return;
  }
}

void ZipSession::CloseOutputFile() {
  if (output_ != nullptr && output_->IsOpened()) {
    (void)output_->SetTimes(settings_.setModificationTime ? times_.modification : 0,
                            settings_.setCreationTime ? times_.creation : 0,
                            settings_.setAccessTime ? times_.access : 0);
    (void)output_->Close();
  }
  // A new file already carries the archive attribute alone; writing it again would be a
  // system call that changes nothing.
  const std::uint32_t attributes = attributes_ & 0x7F;
  if (attributes != kAttrArchive) (void)WriteAttributes(name_, attributes);
  if (programBits_ != 0) ApplyProgramBits(name_, programBits_);
}

ZipStatus ZipSession::EndOfRun() {
  for (const DirectoryTimes& folder : folders_) {
    // A folder swapped for a link since it was made keeps the times of what it points at.
    if (LinkInPath(folder.name, true) != 0) continue;
    ApplyFileTimes(folder.name, settings_.setModificationTime ? folder.times.modification : 0,
                   settings_.setCreationTime ? folder.times.creation : 0,
                   settings_.setAccessTime ? folder.times.access : 0);
  }
  if (!hooks_.IsCancelled() && endMarkerMissing_ && !multiVolume_) {
    reporter_.ReportArchiveCorrupt(ArchivePath());
    if (worst_ == kZipOk) worst_ = kZipWarning;
  }
  if (filesCreated_ == 0) {
    if (!passwordCancelled_) {
      EngineMessage m;
      m.code = 68;
      reporter_.ShowEngineMessage(m);
    }
    reporter_.SetErrorCode(kExitNothingExtracted);
  }
  if (index_ < 0 && worst_ <= kZipWarning) return unsupported_ > 0 ? kZipOnlyUnsupported : kZipNoEntries;
  if (unsupported_ > 0 && worst_ <= kZipWarning) return kZipOnlyUnsupported;
  return worst_;
}

}  // namespace tobrix
