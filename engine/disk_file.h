// disk_file.h - the file object: opens, creates, reads, writes, positions and closes one
// file, retrying with the extended-length path and reporting through ErrorReporter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tobrix {

class ErrorReporter;

// Flags of DiskFile::Open.
enum : unsigned {
  kOpenUpdate = 1,       // read and write
  kOpenWriteOnly = 2,
  kOpenShareWrite = 4,   // others may write
  kOpenExclusive = 8,    // others may not read
};
// Flags of DiskFile::Create.
enum : unsigned {
  kCreateWriteOnly = 2,      // otherwise read and write
  kCreateShareRead = 16,     // otherwise no sharing
  kCreateKeepTrailing = 32,  // try a name ending in "." or " " as given
  kCreateNewOnly = 64,       // fail when something of the name exists, a link included:
                             // nothing is truncated and no link is followed
  kCreateShareDelete = 128,  // others may rename or delete the open file (RenameOver)
};
// Seek methods.
enum : int { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

inline constexpr std::size_t kDiskFileNameCapacity = 2048;

class DiskFile {
 public:
  explicit DiskFile(ErrorReporter& reporter) noexcept : reporter_(reporter) {}
  // A created file still open is deleted; any other open file is closed.
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Opens an existing file; a folder is refused, and so is, when opened for reading only
  // (no kOpenUpdate, no kOpenWriteOnly), anything but a regular file (a FIFO, a device),
  // at once and without waiting for a writer. Stores the name; clears created and
  // read stopped. Nothing is reported on failure.
  virtual bool Open(std::u16string_view name, unsigned flags = 0);
  // True when closed or already closed; a failure reports message 10 (exit code at
  // least 2) and does not throw.
  virtual bool Close();
  // Bytes read, 0 at the end. A read error records exit code 12, and from then on the
  // file reads as ended until the next Open.
  virtual std::size_t Read(void* buffer, std::size_t n);
  // Moves the position (kSeekBegin/Current/End). A closed file counts as success. A
  // failure reports message 11, records exit code 2 and throws QalExit{2}.
  virtual bool Seek(std::int64_t offset, int method);
  // The current position. A closed file or a failure: as Seek.
  virtual std::int64_t Tell();
  [[nodiscard]] virtual bool IsOpened() const noexcept { return handle_ != kClosedHandle; }

  // Creates the file anew (truncating an existing one). Stores name and flags, sets created.
  bool Create(std::u16string_view name, unsigned flags);
  // Writes all n bytes; on failure asks Retry/Cancel; Cancel reports message 13, records
  // exit code 5 and throws QalExit{5}. n = 0 is true at once.
  bool Write(const void* buffer, std::size_t n);
  // Ends the file at the current position.
  bool SetEnd();
  // Sets the engine times (0 = leave unchanged) in one platform call; flushes first
  // unless the last Create was write-only or there was none. POSIX: modification and
  // access times only.
  bool SetTimes(std::uint64_t modification, std::uint64_t creation, std::uint64_t access);
  // The file's length; the position is kept.
  std::int64_t FileLength();
  // Closes and deletes the file when deleting is allowed; true when deleted.
  bool Delete();
  // Gives the open file newName in place of whatever is there: a file, or a link, which
  // is replaced itself and never followed. The file stays open and FileName() becomes
  // newName. On POSIX the file first takes over the permission bits and the owner of a
  // plain file it replaces, so that a replace never widens who may read it. Windows
  // needs the file created with kCreateShareDelete. Nothing is reported; on failure the
  // platform's last error tells why and the file keeps its name.
  bool RenameOver(std::u16string_view newName);

  void SetDeleteAllowed(bool allowed) noexcept { deleteAllowed_ = allowed; }
  // With false, failures are neither reported nor thrown: Seek returns false, Tell -1,
  // Write false.
  void SetReportFailures(bool report) noexcept { reportFailures_ = report; }
  [[nodiscard]] std::u16string_view FileName() const noexcept { return name_; }
  [[nodiscard]] bool IsCreated() const noexcept { return created_; }
  [[nodiscard]] bool IsReadStopped() const noexcept { return readStopped_; }
  [[nodiscard]] bool IsWritten() const noexcept { return written_; }

 protected:
  // One platform read or write of at most n bytes; done receives what was transferred,
  // the result tells failure. Subclasses may override to inject faults in tests.
  virtual bool ReadSome(void* buffer, std::size_t n, std::size_t& done);
  virtual bool WriteSome(const void* buffer, std::size_t n, std::size_t& done);

 private:
  static constexpr std::intptr_t kClosedHandle = -1;
  static constexpr unsigned kNoCreateFlags = 256;

  // Platform layer (disk_file_win32.cpp / disk_file_posix.cpp). Handles are a HANDLE or
  // a file descriptor in an intptr_t; kClosedHandle is INVALID_HANDLE_VALUE and -1.
  static std::intptr_t PlatformOpen(std::u16string_view name, unsigned flags) noexcept;
  static std::intptr_t PlatformCreate(std::u16string_view name, unsigned flags) noexcept;
  static bool PlatformClose(std::intptr_t handle) noexcept;
  static bool PlatformRead(std::intptr_t handle, void* buffer, std::size_t n, std::size_t& done) noexcept;
  static bool PlatformWrite(std::intptr_t handle, const void* buffer, std::size_t n, std::size_t& done) noexcept;
  static bool PlatformSeek(std::intptr_t handle, std::int64_t offset, int method, std::int64_t& position) noexcept;
  static bool PlatformSetEnd(std::intptr_t handle) noexcept;
  static bool PlatformFlush(std::intptr_t handle) noexcept;
  static bool PlatformSetTimes(std::intptr_t handle, std::uint64_t modification, std::uint64_t creation,
                               std::uint64_t access) noexcept;
  static bool PlatformRenameOver(std::intptr_t handle, std::u16string_view from, std::u16string_view to) noexcept;

  [[noreturn]] void RaiseSeek();
  void StoreName(std::u16string_view name);

  ErrorReporter& reporter_;
  std::intptr_t handle_ = kClosedHandle;
  unsigned createFlags_ = kNoCreateFlags;
  std::u16string name_;
  bool created_ = false;
  bool deleteAllowed_ = true;
  bool reportFailures_ = true;
  bool readStopped_ = false;
  bool written_ = false;
};

}  // namespace tobrix
