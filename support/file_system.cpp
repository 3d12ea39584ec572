// file_system.cpp - the portable rules of the file-system operations: the second
// attempt with the extended-length name, folder trees, times on read-only files and the
// search steps.
#include "support/file_system.h"

#include <memory>
#include <new>

#include "support/file_system_platform.h"
#include "support/path_utils.h"
#include "support/text_buffer.h"
#include "support/wildcard.h"

namespace tobrix {
namespace {

using NameBuffer = char16_t[kFileNameCapacity];

// Both separators count on every platform, so "a\b" and "a/b" are split alike.
bool IsSep(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

// Calls op with the name as given and, when that fails, once with its extended form.
template <class Op>
bool WithLongRetry(const char16_t* name, Op op) noexcept {
  // op must be harmless to repeat after a failure, since it may run twice; the second result is
  // the one returned.
  if (op(name)) return true;
  NameBuffer longName;
  if (!fs_platform::LongPath(name, longName, kFileNameCapacity)) return false;
  return op(static_cast<const char16_t*>(longName));
}

struct Name {
  // The platform calls need terminated text and a view has none, so each operation works on its
  // own copy, which it may also edit in place.
  explicit Name(std::u16string_view text) noexcept { CopyText(buffer, kFileNameCapacity, text); }
  NameBuffer buffer;
};

void FillFound(FoundFile& found, const char16_t* mask, const fs_platform::FindData& data) noexcept {
  CopyText(found.name, kFileNameCapacity, std::u16string_view(mask, TextLength(mask)));
  ReplaceName(found.name, data.name, kFileNameCapacity);
  found.size = data.size;
  found.attributes = data.attributes;
  found.creationFileTime = data.creationTime;
  found.accessFileTime = data.accessTime;
  found.writeFileTime = data.writeTime;
  found.modificationTime = FileTimeToEngineTime(data.writeTime);
  found.creationTime = FileTimeToEngineTime(data.creationTime);
  found.accessTime = FileTimeToEngineTime(data.accessTime);
  found.isFolder = IsFolderAttr(data.attributes);
  found.isLink = IsLinkAttr(data.attributes);
}

// The first search step with its second attempt; sets found.error for a real failure.
void* FirstStep(const char16_t* mask, FoundFile& found) noexcept {
  // The function is noexcept, so a throwing new would end the process; a failed allocation is
  // reported through found.error instead.
  auto* data = new (std::nothrow) fs_platform::FindData;
  if (data == nullptr) {
    found.error = true;
    return nullptr;
  }
  void* handle = fs_platform::FindFirst(mask, *data);
  if (handle == nullptr) {
    NameBuffer longMask;
    if (fs_platform::LongPath(mask, longMask, kFileNameCapacity)) handle = fs_platform::FindFirst(longMask, *data);
  }
  if (handle == nullptr) {
    // An empty result is no error. The flag is only ever set in this code, never cleared, so a
    // caller that reuses a FoundFile must reset it before trusting it.
    if (!fs_platform::NothingMatched(true)) found.error = true;
  } else {
    FillFound(found, mask, *data);
  }
  delete data;
  return handle;
}

}  // namespace

std::u16string_view FoundFile::Name() const noexcept { return std::u16string_view(name, TextLength(name)); }

// Does the retry by hand because the result is an attribute word, not a bool; if both attempts
// fail the caller gets kInvalidFileAttributes.
std::uint32_t ReadAttributes(std::u16string_view name) noexcept {
  Name n(name);
  std::uint32_t result = fs_platform::GetAttributes(n.buffer);
  if (result != kInvalidFileAttributes) return result;
  NameBuffer longName;
  if (!fs_platform::LongPath(n.buffer, longName, kFileNameCapacity)) return result;
  return fs_platform::GetAttributes(longName);
}

bool WriteAttributes(std::u16string_view name, std::uint32_t attributes) noexcept {
  Name n(name);
  return WithLongRetry(n.buffer, [attributes](const char16_t* s) { return fs_platform::SetAttributes(s, attributes); });
}

bool ClearAttributes(std::u16string_view name) noexcept { return WriteAttributes(name, 0); }

// Any failure to read the attributes counts as absent, including one caused by missing access
// rights.
bool PathExists(std::u16string_view name) noexcept { return ReadAttributes(name) != kInvalidFileAttributes; }

bool RemoveFile(std::u16string_view name) noexcept {
  Name n(name);
  return WithLongRetry(n.buffer, [](const char16_t* s) { return fs_platform::DeleteFileCall(s); });
}

bool RemoveFolder(std::u16string_view name) noexcept {
  Name n(name);
  return WithLongRetry(n.buffer, [](const char16_t* s) { return fs_platform::RemoveDirectoryCall(s); });
}

bool MakeFolder(std::u16string_view name, bool setAttributes, std::uint32_t attributes) noexcept {
  Name n(name);
  const std::size_t length = TextLength(n.buffer);
  const char16_t last = length > 0 ? n.buffer[length - 1] : 0;
  bool made = false;
  // The plain call strips a trailing dot or space, so such names go to the extended form.
  if (last != u'.' && last != u' ') made = fs_platform::CreateDirectoryCall(n.buffer);
  if (!made) {
    // The plain call may have failed because the name is taken; stopping here keeps the extended
    // form from making a second object beside it, such as "a." next to "a".
    if (ReadAttributes(n.buffer) != kInvalidFileAttributes) return false;
    NameBuffer longName;
    if (!fs_platform::LongPath(n.buffer, longName, kFileNameCapacity)) return false;
    if (!fs_platform::CreateDirectoryCall(longName)) return false;
  }
  // A failure to write the attributes is ignored: the folder exists, so the result stays true.
  if (setAttributes) WriteAttributes(n.buffer, attributes);
  return true;
}

bool MakeFolderTree(std::u16string_view path, bool skipLast) noexcept {
  Name n(path);
  const std::size_t length = TextLength(n.buffer);
  if (length == 0) return false;
  bool result = true;
  for (std::size_t i = 0; i < length; ++i) {
    // A separator at index 0 has no name before it, so there is nothing to create.
    if (!IsSep(n.buffer[i]) || i == 0) continue;
    if (i == 2 && n.buffer[1] == u':') continue;  // the separator of a drive root
    const char16_t kept = n.buffer[i];
    // Cuts the path at this separator so that the buffer itself names the parent. For "C:\a\b",
    // index 2 is skipped, index 4 makes "C:\a", and the call after the loop makes "C:\a\b".
    n.buffer[i] = 0;
    // Folders that already exist make this false, so each result overwrites the one before and a
    // failure on the way does not stop the loop.
    result = MakeFolder(n.buffer, true, 0);
    n.buffer[i] = kept;
  }
  if (skipLast || IsSep(n.buffer[length - 1])) return result;
  return MakeFolder(n.buffer, true, 0);
}

void ApplyFileTimes(std::u16string_view name, std::uint64_t modification, std::uint64_t creation,
                    std::uint64_t access) noexcept {
  Name n(name);
  const std::uint32_t attributes = ReadAttributes(n.buffer);
  bool cleared = false;
  // cleared stays false when the change fails, so the attributes are written back only if they
  // were really removed.
  if (attributes != kInvalidFileAttributes && (attributes & kAttrReadOnly) != 0) cleared = ClearAttributes(n.buffer);
  void* handle = fs_platform::OpenForTimes(n.buffer);
  if (handle == nullptr) {
    NameBuffer longName;
    if (fs_platform::LongPath(n.buffer, longName, kFileNameCapacity)) handle = fs_platform::OpenForTimes(longName);
  }
  if (handle != nullptr) {
    // Also closes the handle. Division drops the remainder, so 250 ns becomes 2 units, and 0 stays
    // 0, the mark for a time to leave unchanged.
    fs_platform::SetTimesAndClose(handle, EngineTimeToFileTime(modification), EngineTimeToFileTime(creation),
                                  EngineTimeToFileTime(access));
  }
  // Runs even when the open failed, and only after the handle is closed, so the file does not stay
  // writable.
  if (cleared) WriteAttributes(n.buffer, attributes);
}

bool LookUpName(std::u16string_view name, FoundFile& found) noexcept {
  Name n(name);
  // The lookup uses the search call, where a wildcard would match some other name.
  if (HasWildcards(n.buffer)) return false;
  void* handle = FirstStep(n.buffer, found);
  if (handle == nullptr) return false;
  fs_platform::FindClose(handle);
  return true;
}

void MaskSearch::SetMask(std::u16string_view mask) noexcept {
  Close();
  CopyText(mask_, kFileNameCapacity, mask);
  // Nothing is searched yet; the first Next() opens the search.
  first_ = true;
}

void MaskSearch::Close() noexcept {
  if (handle_ != nullptr) fs_platform::FindClose(handle_);
  // Clearing the handle makes repeated calls harmless, as when the destructor follows an explicit
  // Close().
  handle_ = nullptr;
}

bool MaskSearch::Next(FoundFile& found) noexcept {
  if (mask_[0] == 0) return false;
  for (;;) {
    if (first_) {
      Close();
      handle_ = FirstStep(mask_, found);
      // first_ is still true here, so another Next() starts the search again rather than
      // continuing.
      if (handle_ == nullptr) return false;
    } else {
      if (handle_ == nullptr) return false;
      auto data = std::unique_ptr<fs_platform::FindData>(new (std::nothrow) fs_platform::FindData);
      if (data == nullptr) {
        found.error = true;
        return false;
      }
      if (!fs_platform::FindNext(handle_, *data)) {
        // The handle stays open at the end of the enumeration, until Close(), SetMask() or the
        // destructor.
        if (!fs_platform::NothingMatched(false)) found.error = true;
        return false;
      }
      FillFound(found, mask_, *data);
    }
    first_ = false;
    const char16_t* leaf = NameStart(found.name);
    // Compares the whole leaf, so "." and ".." are skipped while names like ".config" are
    // returned.
    const bool dots = (leaf[0] == u'.' && leaf[1] == 0) || (leaf[0] == u'.' && leaf[1] == u'.' && leaf[2] == 0);
    if (!dots) return true;
  }
}

bool DeleteFolderTree(std::u16string_view name) noexcept {
  Name n(name);
  const std::size_t length = TextLength(n.buffer);
  if (length == 0) return false;
  // A trailing separator names the same folder; the platform wants the name without it.
  std::size_t end = length;
  while (end > 1 && IsSep(n.buffer[end - 1]) && !(end == 3 && n.buffer[1] == u':')) --end;
  // "dir//" becomes "dir", while "/" and "C:\" keep their separator, because without it they would
  // no longer name the root.
  n.buffer[end] = 0;
  return fs_platform::DeleteTree(n.buffer);
}

}  // namespace tobrix
