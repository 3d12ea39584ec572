// file_system_posix.cpp - the file-system calls on POSIX: lstat/chmod for attributes,
// unlink/rmdir/mkdir, utimensat for times, opendir/readdir for searches, and the
// recursive folder delete through folder descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/file_system.h"
#include "support/file_system_platform.h"
#include "support/file_time_posix.h"
#include "support/native_path_posix.h"
#include "support/text_buffer.h"
#include "support/wildcard.h"

namespace tobrix::fs_platform {
namespace {

std::string Native(const char16_t* name) { return ToNativePath(std::u16string_view(name, TextLength(name))); }

std::uint32_t AttributesOf(const char* path, const struct stat& st) noexcept {
  std::uint32_t a = 0;
  if (S_ISLNK(st.st_mode)) {
    a |= kAttrReparsePoint;
    struct stat target {};
    if (stat(path, &target) == 0 && S_ISDIR(target.st_mode)) a |= kAttrFolder;
    return a;
  }
  if (S_ISDIR(st.st_mode)) a |= kAttrFolder;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
  return a == 0 ? kAttrNormal : a;
}

mode_t CurrentUmask() noexcept {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A directory entry's name in engine form, terminated; false when it does not fit.
bool DecodeName(const char* native, char16_t* out, std::size_t capacity) noexcept {
  const std::u16string name = FromNativePath(native);
  if (name.size() >= capacity) return false;
  CopyText(out, capacity, name);
  return true;
}

bool Fill(const std::string& path, const char* leaf, FindData& data) noexcept {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!DecodeName(leaf, data.name, sizeof(data.name) / sizeof(data.name[0]))) {
    errno = ENAMETOOLONG;
    return false;
  }
  data.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  data.attributes = AttributesOf(path.c_str(), st);
  data.creationTime = 0;  // POSIX keeps no creation time in stat
  data.accessTime = ToFileTime(st.st_atim);
  data.writeTime = ToFileTime(st.st_mtim);
  return true;
}

// A running search: the folder, the name pattern and the open directory stream.
struct Search {
  DIR* dir = nullptr;
  std::string folder;        // native, ends with "/" unless empty
  std::u16string pattern;    // the mask's name part
  bool single = false;       // the mask had no wildcards: one answer only
};

bool NextMatch(Search& s, FindData& data) noexcept {
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(s.dir);
    if (entry == nullptr) {
      if (errno == 0) errno = ENOENT;  // the end of the folder: nothing (more) matched
      return false;
    }
    char16_t leaf[1024];
    if (!DecodeName(entry->d_name, leaf, 1024)) continue;
    if (!MatchWildcard(s.pattern.c_str(), leaf, false)) continue;
    if (Fill(s.folder + entry->d_name, entry->d_name, data)) return true;
  }
}

}  // namespace

bool LongPath(const char16_t*, char16_t*, std::size_t) noexcept { return false; }

std::uint32_t GetAttributes(const char16_t* name) noexcept {
  const std::string path = Native(name);
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return kInvalidFileAttributes;
  return AttributesOf(path.c_str(), st);
}

bool SetAttributes(const char16_t* name, std::uint32_t attributes) noexcept {
  const std::string path = Native(name);
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;  // a link has no permissions of its own
  // Windows keeps a folder's read-only bit without letting it refuse anything; here it
  // would lock the folder's own contents out, so it is ignored on folders.
  if ((attributes & kAttrReadOnly) != 0 && S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if ((attributes & kAttrReadOnly) != 0) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    mode |= static_cast<mode_t>(S_IWUSR | ((S_IWGRP | S_IWOTH) & ~CurrentUmask()));
  }
  if (mode == (st.st_mode & 07777)) return true;
  return chmod(path.c_str(), mode) == 0;
}

bool DeleteFileCall(const char16_t* name) noexcept {
  const std::string path = Native(name);
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return unlink(path.c_str()) == 0;
}

bool RemoveDirectoryCall(const char16_t* name) noexcept {
  const std::string path = Native(name);
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return unlink(path.c_str()) == 0;  // a folder link itself
  return rmdir(path.c_str()) == 0;
}

bool CreateDirectoryCall(const char16_t* name) noexcept {
  const std::string path = Native(name);
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

void* OpenForTimes(const char16_t* name) noexcept {
  // No handle is needed here: utimensat takes the name, and a missing file makes it fail
  // as an open would have, so asking the system twice would only cost a call.
  std::string path = Native(name);
  if (path.empty()) return nullptr;
  return new (std::nothrow) std::string(std::move(path));
}

void SetTimesAndClose(void* handle, std::uint64_t modification, std::uint64_t, std::uint64_t access) noexcept {
  auto* path = static_cast<std::string*>(handle);
  struct timespec times[2] = {FromFileTime(access), FromFileTime(modification)};
  if (times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) {
    utimensat(AT_FDCWD, path->c_str(), times, 0);
  }
  delete path;
}

void* FindFirst(const char16_t* mask, FindData& data) noexcept {
  const std::string native = Native(mask);
  if (native.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  auto* s = new (std::nothrow) Search;
  if (s == nullptr) return nullptr;
  const std::size_t slash = native.rfind('/');
  s->folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? native : native.substr(slash + 1);
  char16_t pattern[1024];
  if (leaf.empty() || !DecodeName(leaf.c_str(), pattern, 1024)) {
    errno = ENOENT;
    delete s;
    return nullptr;
  }
  s->pattern = pattern;
  if (s->pattern.find_first_of(u"*?") == std::u16string::npos) {
    s->single = true;
    if (Fill(native, leaf.c_str(), data)) return s;
    delete s;
    return nullptr;
  }
  s->dir = opendir(s->folder.empty() ? "." : s->folder.c_str());
  if (s->dir == nullptr || !NextMatch(*s, data)) {
    const int saved = errno;
    FindClose(s);
    errno = saved;
    return nullptr;
  }
  return s;
}

bool FindNext(void* handle, FindData& data) noexcept {
  auto* s = static_cast<Search*>(handle);
  if (s->single || s->dir == nullptr) {
    errno = ENOENT;
    return false;
  }
  return NextMatch(*s, data);
}

void FindClose(void* handle) noexcept {
  auto* s = static_cast<Search*>(handle);
  if (s->dir != nullptr) closedir(s->dir);
  delete s;
}

namespace {

// The recursive delete works below open folder descriptors (openat, unlinkat with
// O_NOFOLLOW), so no path is looked up twice and a link is never followed: a symbolic
// link is unlinked as itself wherever it stands.

constexpr int kMaxTreeDepth = 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Opens the folder name inside parent as itself; a folder without the rights needed to
// empty it (read-only, or closed) gets them for its owner first. -1 on failure.
int OpenFolderItself(int parent, const char* name, const struct stat& seen) noexcept {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent, name, kFlags);
  if (fd < 0 && errno == EACCES) {
    // fchmodat follows links, so the descriptor opened afterwards must be the folder seen.
    if (fchmodat(parent, name, (seen.st_mode & 07777) | S_IRWXU, 0) != 0) return -1;
    fd = openat(parent, name, kFlags);
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  if (st.st_uid == geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU && fchmod(fd, (st.st_mode & 07777) | S_IRWXU) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool DeleteContents(int folder, int depth);

// Removes the entry name inside parent: a folder with its contents, anything else
// (a file, a link) as itself.
bool DeleteEntry(int parent, const char* name, int depth) {
  struct stat st {};
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent, name, 0) == 0;
  const Descriptor folder(OpenFolderItself(parent, name, st));
  if (folder.get() < 0 || !DeleteContents(folder.get(), depth + 1)) return false;
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool DeleteContents(int folder, int depth) {
  if (depth > kMaxTreeDepth) return false;
  // The names are read first and the stream closed, so that no stream stays open while
  // the entries go, and each level costs one descriptor only.
  std::vector<std::string> names;
  {
    const int listing = dup(folder);
    if (listing < 0) return false;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
      close(listing);
      return false;
    }
    rewinddir(dir);
    errno = 0;
    while (struct dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    }
    const bool failed = errno != 0;
    closedir(dir);
    if (failed) return false;
  }
  bool ok = true;
  for (const std::string& name : names) ok = DeleteEntry(folder, name.c_str(), depth) && ok;
  return ok;
}

bool DeleteTreeAt(const char16_t* name) {
  const std::string path = Native(name);
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    errno = EINVAL;
    return false;
  }
  const Descriptor parent(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return false;
  struct stat st {};
  if (fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder loses only the link; a link to anything else is no folder.
    struct stat target {};
    if (fstatat(parent.get(), leaf.c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    return unlinkat(parent.get(), leaf.c_str(), 0) == 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return DeleteEntry(parent.get(), leaf.c_str(), -1);
}

}  // namespace

bool DeleteTree(const char16_t* name) noexcept {
  try {
    return DeleteTreeAt(name);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool NothingMatched(bool) noexcept { return errno == ENOENT || errno == ENOTDIR; }

}  // namespace tobrix::fs_platform
