// file_system.h - attributes, deleting files and folders, creating folders and folder
// trees, setting times of an existing file or folder, looking up one file and
// enumerating a mask. Results are booleans; the platform's last error stays available.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tobrix {

// Attribute words are the platform's 32-bit file attributes. On POSIX: read-only means
// no write permission bit at all, folder is S_ISDIR, reparse point is a symbolic link
// (plus folder when it points at one); hidden, system and archive have no counterpart
// and are never reported (a plain file reads as kAttrNormal).
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrFolder = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;

inline constexpr std::size_t kFileNameCapacity = 2048;

// Engine time (ns since 1601-01-01 UTC, 0 = none) <-> the platform's 100-ns file time.
[[nodiscard]] constexpr std::uint64_t FileTimeToEngineTime(std::uint64_t fileTime) noexcept { return fileTime * 100; }
[[nodiscard]] constexpr std::uint64_t EngineTimeToFileTime(std::uint64_t engineTime) noexcept { return engineTime / 100; }

// One file found on disk.
struct FoundFile {
  char16_t name[kFileNameCapacity] = {};  // folder part of the mask + the found name
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  bool isFolder = false;
  bool isLink = false;
  std::uint64_t modificationTime = 0;  // engine times
  std::uint64_t creationTime = 0;
  std::uint64_t accessTime = 0;
  std::uint64_t creationFileTime = 0;  // platform file times as reported
  std::uint64_t accessFileTime = 0;
  std::uint64_t writeFileTime = 0;
  bool error = false;  // a search failed for another reason than that nothing matched

  [[nodiscard]] std::u16string_view Name() const noexcept;
};

// Every operation taking a name calls the system with the name as given (cut to 2,047
// characters) and, on Windows only when that fails, once more with its extended-length
// form (ToLongPath).
[[nodiscard]] std::uint32_t ReadAttributes(std::u16string_view name) noexcept;
bool WriteAttributes(std::u16string_view name, std::uint32_t attributes) noexcept;
bool ClearAttributes(std::u16string_view name) noexcept;
[[nodiscard]] bool PathExists(std::u16string_view name) noexcept;

[[nodiscard]] constexpr bool IsFolderAttr(std::uint32_t a) noexcept { return a != kInvalidFileAttributes && (a & kAttrFolder) != 0; }
[[nodiscard]] constexpr bool IsLinkAttr(std::uint32_t a) noexcept { return (a & kAttrReparsePoint) != 0; }
// None of read-only, hidden and system is set.
[[nodiscard]] constexpr bool IsPlainAttr(std::uint32_t a) noexcept { return (a & 0x7) == 0; }

// Deletes a file (never a folder).
bool RemoveFile(std::u16string_view name) noexcept;
// Removes an empty folder, or a folder link itself.
bool RemoveFolder(std::u16string_view name) noexcept;

// Creates one folder; fails when something of that name exists. A name ending in "." or
// " " is created through the extended-length form (which keeps those characters) and
// fails when the plain name's object exists. With setAttributes, writes attributes after.
bool MakeFolder(std::u16string_view name, bool setAttributes, std::uint32_t attributes) noexcept;
// Creates every folder of the path (at every separator, not the root); with skipLast or
// a trailing separator the whole path is not made itself. Returns the last attempt's
// result (true when none was made); false for an empty path.
bool MakeFolderTree(std::u16string_view path, bool skipLast) noexcept;

// Sets the given engine times (0 = leave unchanged) of an existing file or folder; a
// read-only file is made writable for it and read-only again afterwards. On POSIX the
// creation time has no counterpart and is ignored.
void ApplyFileTimes(std::u16string_view name, std::uint64_t modification, std::uint64_t creation,
                    std::uint64_t access) noexcept;

// What is at this exact name (no wildcards: a name with "*" or "?" fails without asking
// the system). found's times are left alone on failure.
bool LookUpName(std::u16string_view name, FoundFile& found) noexcept;

// An enumeration of the names matching a mask ("*" and "?" in its name part), in the
// order the system returns them, never "." or "..". Owns the platform's search handle.
class MaskSearch {
 public:
  MaskSearch() noexcept = default;
  explicit MaskSearch(std::u16string_view mask) noexcept { SetMask(mask); }
  ~MaskSearch() { Close(); }
  MaskSearch(const MaskSearch&) = delete;
  MaskSearch& operator=(const MaskSearch&) = delete;

  // Starts over with this mask (cut to 2,047 characters); closes a running search.
  void SetMask(std::u16string_view mask) noexcept;
  // The next match; false at the end, for an empty mask or on an error (found.error).
  bool Next(FoundFile& found) noexcept;
  // Releases the search handle, if any.
  void Close() noexcept;

 private:
  char16_t mask_[kFileNameCapacity] = {};
  bool first_ = true;
  void* handle_ = nullptr;  // platform search state
};

// Deletes a folder with everything inside it, depth first, read-only entries included.
// Symbolic links and junctions are never followed: one inside the tree is removed as a
// link, or left in place where the system cannot remove a link without touching what it
// points at (Wine); a name that is itself a link to a folder loses only the link. Works
// on extended-length paths on Windows and through folder descriptors on POSIX, so the
// depth is not bounded by a path length. True when the folder is gone; on failure what
// could be deleted is deleted.
bool DeleteFolderTree(std::u16string_view name) noexcept;

}  // namespace tobrix
