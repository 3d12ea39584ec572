// disk_file_posix.cpp - the file object's platform calls on POSIX: open/read/write/lseek
// on UTF-8 "/" paths (only regular files are opened for reading), futimens for times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "engine/disk_file.h"
#include "support/file_time_posix.h"
#include "support/native_path_posix.h"

namespace tobrix {
namespace {

// Opens with oflags; a folder is refused. Writing access already fails on a folder
// (EISDIR), so only a read-only open pays for the extra fstat.
int OpenNative(std::u16string_view name, int oflags) noexcept {
  const std::string path = ToNativePath(name);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), oflags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if ((oflags & O_ACCMODE) != O_RDONLY) return fd;
  // Like the Windows call, a folder is not a file that can be opened.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

}  // namespace

std::intptr_t DiskFile::PlatformOpen(std::u16string_view name, unsigned flags) noexcept {
  // Sharing flags have no counterpart here.
  const int access = (flags & kOpenUpdate) != 0 ? O_RDWR : (flags & kOpenWriteOnly) != 0 ? O_WRONLY : O_RDONLY;
  if (access != O_RDONLY) {
    const int fd = OpenNative(name, access);
    if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
  }
  // Only a regular file is read here: a FIFO or a device in place of an archive or a
  // volume would block in open or read for ever. O_NONBLOCK keeps the open itself from
  // waiting for a writer; it is taken off again for the file that passes.
  const int fd = OpenNative(name, access | O_NONBLOCK);
  if (fd < 0) return fd;
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    ::close(fd);
    errno = error;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status != -1) (void)fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

std::intptr_t DiskFile::PlatformCreate(std::u16string_view name, unsigned flags) noexcept {
  // A trailing dot or space is an ordinary part of a name here: flag 32 changes nothing.
  const int access = (flags & kCreateWriteOnly) != 0 ? O_WRONLY : O_RDWR;
  // O_EXCL alone already refuses a link at the name; O_NOFOLLOW says so once more.
  const int disposition = (flags & kCreateNewOnly) != 0 ? O_CREAT | O_EXCL | O_NOFOLLOW : O_CREAT | O_TRUNC;
  return OpenNative(name, access | disposition);
}

bool DiskFile::PlatformClose(std::intptr_t handle) noexcept {
  // After close fails with EINTR the descriptor is gone on Linux; never close it twice.
  return ::close(static_cast<int>(handle)) == 0 || errno == EINTR;
}

bool DiskFile::PlatformRead(std::intptr_t handle, void* buffer, std::size_t n, std::size_t& done) noexcept {
  if (n > static_cast<std::size_t>(SSIZE_MAX)) n = SSIZE_MAX;
  ssize_t got;
  do {
    got = ::read(static_cast<int>(handle), buffer, n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  done = static_cast<std::size_t>(got);
  return true;
}

bool DiskFile::PlatformWrite(std::intptr_t handle, const void* buffer, std::size_t n, std::size_t& done) noexcept {
  const auto* p = static_cast<const unsigned char*>(buffer);
  done = 0;
  while (done < n) {
    std::size_t chunk = n - done;
    if (chunk > static_cast<std::size_t>(SSIZE_MAX)) chunk = SSIZE_MAX;
    const ssize_t put = ::write(static_cast<int>(handle), p + done, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool DiskFile::PlatformSeek(std::intptr_t handle, std::int64_t offset, int method, std::int64_t& position) noexcept {
  const int whence = method == kSeekCurrent ? SEEK_CUR : method == kSeekEnd ? SEEK_END : SEEK_SET;
  const off_t result = ::lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
  if (result < 0) return false;
  position = static_cast<std::int64_t>(result);
  return true;
}

bool DiskFile::PlatformSetEnd(std::intptr_t handle) noexcept {
  const off_t here = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
  return here >= 0 && ::ftruncate(static_cast<int>(handle), here) == 0;
}

bool DiskFile::PlatformFlush(std::intptr_t) noexcept {
  // write() already updated the times; there is no user-space buffer to push out, and
  // the times set afterwards are not overwritten by the data reaching the disk.
  return true;
}

bool DiskFile::PlatformSetTimes(std::intptr_t handle, std::uint64_t modification, std::uint64_t,
                                std::uint64_t access) noexcept {
  // POSIX keeps no settable creation time.
  const struct timespec times[2] = {FromFileTime(access), FromFileTime(modification)};
  return ::futimens(static_cast<int>(handle), times) == 0;
}

bool DiskFile::PlatformRenameOver(std::intptr_t handle, std::u16string_view from, std::u16string_view to) noexcept {
  std::string source;
  std::string target;
  try {
    source = ToNativePath(from);
    target = ToNativePath(to);
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
  const int fd = static_cast<int>(handle);
  struct stat old {};
  if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The owner first: changing it may clear permission bits. Only root may give a file
    // away; for anyone else the file simply stays theirs.
    const int saved = errno;
    (void)fchown(fd, old.st_uid, old.st_gid);
    (void)fchmod(fd, old.st_mode & 0777);
    errno = saved;
  }
  // rename replaces a link at the target itself and never follows it.
  return ::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace tobrix
