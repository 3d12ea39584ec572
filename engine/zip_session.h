// zip_session.h - the archive engine's whole state for one extraction run and the steps
// that work on it (locating, listing, reading, extracting, volumes). Internal to engine/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/aes_entry.h"
#include "codec/inflate.h"
#include "codec/inflate_host.h"
#include "codec/protected_password.h"
#include "codec/zip_crypt.h"
#include "engine/archive_locator.h"
#include "engine/entry_metadata.h"
#include "engine/error_reporter.h"
#include "engine/zip_records.h"

namespace tobrix {

class DiskFile;
class FrontEndHooks;
class SfxSettings;

inline constexpr std::size_t kInputBlock = 8192;
inline constexpr std::size_t kInputAllocated = 8196;  // block + 3-byte hold area
inline constexpr std::size_t kOutputWindow = 65536;
inline constexpr std::size_t kNameCapacity = 2048;
inline constexpr std::size_t kUnicodeNameCapacity = 12288;
inline constexpr std::size_t kEntriesPerBlock = 64;

// Result of the password step when the user cancelled the request.
inline constexpr ZipStatus kZipPasswordCancelled = 9;

// Start and length (archive offsets) of an entry's local header and data, and the
// volume the offsets count in; ordered by volume, then start.
struct EntrySpan {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint32_t volume = 0;
  friend bool operator<(const EntrySpan& a, const EntrySpan& b) noexcept {
    return a.volume != b.volume ? a.volume < b.volume : a.start < b.start;
  }
};

class ZipSession final : public InflateHost {
 public:
  ZipSession(SfxSettings& settings, FrontEndHooks& hooks, ErrorReporter& reporter);
  ~ZipSession() override;
  ZipSession(const ZipSession&) = delete;
  ZipSession& operator=(const ZipSession&) = delete;

  // The whole run; returns the exit code (see ExtractArchive).
  std::uint32_t Run();

  // InflateHost.
  EntryInputCursor& EntryInput() noexcept override { return cursor_; }
  int ReadEntryByte() override;
  void FlushOutput(const std::uint8_t* bytes, std::size_t n) override;
  void PumpMessages() override;
  bool CancelRequested() override;
  void ReportProgress() override;

  // Reader (archive_input.cpp).
  std::size_t FillInputBuffer(std::uint8_t* destination, std::size_t n);
  std::size_t ReadHeaderBytes(std::uint8_t* destination, std::size_t n);
  ZipStatus SeekArchive(std::int64_t offset);
  void LimitInputToEntry() noexcept;
  void RestoreInput() noexcept;

  // Locator (archive_locator.cpp).
  ZipStatus ProcessArchive();
  ZipStatus LocateArchive();
  ZipStatus FindEndRecord(std::int64_t searchLength);
  ZipStatus FindZip64EndRecord(std::int64_t searchLength);
  bool ScanBackwardForSignature(int type, std::int64_t minimumLength, std::int64_t searchLength);
  void ReadCentralBlock();
  ZipStatus ReadEntryName(std::size_t length, std::uint16_t& flags, int host, int version);
  ZipStatus ReadExtraField(std::size_t length);

  // Driver (extractor.cpp).
  ZipStatus ExtractEntries();
  ZipStatus ExtractEntry(const EntryInfo& entry);

  // Encrypted entries (encrypted_entry.cpp).
  ZipStatus PrepareEncryptedEntry(const EntryInfo& entry);
  void DecryptLoaded(std::uint8_t* bytes, std::size_t n) noexcept;
  bool CheckAesEntryMac();

  // Volumes (volumes.cpp).
  bool OpenArchiveFile(std::u16string_view path);
  void SwitchToVolume(std::uint32_t volume);
  // The file of volume k of a split archive (the last one is the file with the end record).
  [[nodiscard]] std::u16string PathOfVolume(std::uint32_t volume) const;
  void AddVolumeSizes();

 private:
  struct SessionProtectionSink final : ProtectionFailureSink {
    ErrorReporter* reporter = nullptr;
    [[noreturn]] void RaiseProtectionFailure(std::u16string_view message) override;
  };

  void Cleanup() noexcept;
  bool LocateLocalHeader(const EntryInfo& entry);
  void ProcessEntry(EntryInfo& entry);
  bool OverlapCheck(const EntryInfo& entry, std::uint64_t spanLength);
  void ReportHeaderCorrupt();
  void ReportChecksumError(const EntryInfo& entry);
  bool TryPassword(const std::uint8_t* encoded, const std::uint8_t* header, std::uint8_t checkByte);
  void ExtractFolder(const EntryInfo& entry);
  int CompareWithExisting(std::u16string_view name);
  int ConfirmReplace(std::u16string& path, std::uint64_t size, EngineTime time);
  void CopyStored();
  void CloseOutputFile();
  // Output files (entry_output.cpp).
  bool RefuseLinkedName(bool folder);
  bool CreateOutputFile();
  bool CreateBesideExisting();
  [[nodiscard]] ZipStatus FinishOutputFile(ZipStatus result, bool remove);
  bool CommitReplace();
  void DiscardOutputFile();
  ZipStatus EndOfRun();
  void RaiseWorst(ZipStatus s) noexcept {
    if (s > worst_) worst_ = s;
  }
  std::uint64_t ArchiveBytesRead() const noexcept;
  std::u16string_view ArchivePath() const noexcept;
  // Shows engine message code with the archive's path and the current entry's name.
  void ShowEntryMessage(int code);

  SfxSettings& settings_;
  FrontEndHooks& hooks_;
  ErrorReporter& reporter_;

  // Archive input.
  std::unique_ptr<DiskFile> archive_;
  std::int64_t archiveLength_ = 0;
  std::int64_t filePosition_ = 0;  // where the archive file's next read starts
  std::vector<std::uint8_t> buffer_;
  EntryInputCursor cursor_;
  std::int64_t bufferFilePos_ = -1;
  std::int64_t prefixLength_ = 0;
  EndOfCentralDirectory end_;
  std::int64_t endRecordPos_ = 0;
  std::int64_t expectedEndPos_ = 0;
  bool zip64_ = false;
  bool multiVolume_ = false;
  std::int64_t currentVolume_ = -1;
  std::uint64_t totalVolumeSize_ = 0;
  std::uint64_t passedVolumeSize_ = 0;
  std::uint64_t certificateOffset_ = 0;

  // Current entry.
  std::int64_t compressedLeft_ = 0;
  const std::uint8_t* setAsidePos_ = nullptr;
  std::int64_t setAsideCount_ = 0;
  bool hasSetAside_ = false;
  std::uint64_t uncompressedLeft_ = 0;
  std::uint64_t uncompressedSize_ = 0;
  std::uint32_t runningCrc_ = 0;
  bool encrypted_ = false;
  LocalFileHeader local_;
  AesFieldInfo aes_;
  std::u16string name_;
  std::uint32_t rawNameCrc_ = 0;
  EntryTimes times_;
  std::uint32_t attributes_ = 0;
  std::uint32_t programBits_ = 0;  // execute bits of a Unix-made entry (see ApplyProgramBits)
  std::vector<std::uint8_t> extra_;
  std::uint64_t entryDone_ = 0;

  // Output.
  std::unique_ptr<DiskFile> output_;
  std::vector<std::uint8_t> window_;
  bool preallocated_ = false;
  // The output is written beside the existing file of the entry's name, under a name of
  // its own, and renamed over that file only when it is complete and checked.
  bool replacing_ = false;
  // The folder part of an entry name last found free of links (entries of one folder
  // usually follow each other, so each folder is looked at once).
  std::u16string linkFreeFolder_;

  // Run.
  SessionProtectionSink protectionSink_;
  ProtectedPassword password_;  // the run's enginePassword
  ZipCryptKeys zipCryptKeys_;
  AesEntryDecryptor aesDecryptor_;
  InflateState inflateState_;
  std::uint32_t existingAttributes_ = 0xFFFFFFFFu;
  std::uint32_t filesCreated_ = 0;
  std::vector<EntryInfo> entries_;
  std::int64_t blockNumber_ = 0;
  std::int64_t index_ = -1;
  ZipStatus worst_ = kZipOk;
  std::uint32_t unsupported_ = 0;
  bool stop_ = false;
  bool blockEnded_ = false;
  bool endMarkerMissing_ = false;
  bool passwordCancelled_ = false;
  std::uint64_t headersRead_ = 0;
  std::int64_t savedPrefix_ = 0;
  // Split archives: the file that holds the end record, and the bytes in front of its volume.
  std::u16string endRecordPath_;
  std::int64_t endRecordPrefix_ = 0;
  std::vector<DirectoryTimes> folders_;
  std::set<EntrySpan> spans_;  // remembered spans, sharing no byte with each other
  bool hasPrevious_ = false;
  EntrySpan previous_;
  std::uint64_t previousEnd_ = 0;
  std::uint32_t previousVolume_ = 0;
};

}  // namespace tobrix
