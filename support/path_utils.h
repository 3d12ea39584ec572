// path_utils.h - taking Windows-form UTF-16 names apart and putting them together:
// separators, drives, name and folder parts, extensions, roots, safe relative names,
// full paths and the extended-length ("\\?\") form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrix {

// Capacity of every path buffer and of the scratch copies made here, terminator included.
inline constexpr std::size_t kPathCapacity = 2048;

// All buffer functions take zero-terminated UTF-16 names and caller buffers whose
// capacity counts the terminator. They never write past the capacity, cut what does not
// fit and always terminate; a capacity of 0 writes nothing. Null names are read as "".

// Backslash or slash.
[[nodiscard]] constexpr bool IsSeparator(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

// An ASCII letter (either case) followed by ":" at the start.
[[nodiscard]] bool StartsWithDrive(const char16_t* path) noexcept;

// Begins with two backslashes, or with a drive letter followed by "\" or "/".
[[nodiscard]] bool IsAbsolutePath(const char16_t* path) noexcept;

// Start of the name part: after the last separator; without one, after a leading drive
// and colon; otherwise the start. "C:" and "C:\" give the empty name at their end.
[[nodiscard]] const char16_t* NameStart(const char16_t* path) noexcept;
[[nodiscard]] char16_t* NameStart(char16_t* path) noexcept;

// The last character, or the terminator of an empty string.
[[nodiscard]] const char16_t* LastChar(const char16_t* path) noexcept;
[[nodiscard]] char16_t* LastChar(char16_t* path) noexcept;

// Appends "\" when the path is not empty, does not end in "\" (a trailing "/" does not
// count) and the result with its terminator fits into capacity.
void AppendSeparator(char16_t* path, std::size_t capacity) noexcept;

// folder + "\" (by AppendSeparator, none after a bare "C:") + name, built in a
// 2,048-character scratch copy and cut to capacity. out may be folder's buffer.
void JoinPath(const char16_t* folder, const char16_t* name, char16_t* out, std::size_t capacity) noexcept;

// The path up to its name part, the last separator included ("C:\dir\a.txt" gives
// "C:\dir\"). out may be path's buffer.
void FolderPart(const char16_t* path, char16_t* out, std::size_t capacity) noexcept;

// Ends the string at its name part and drops the separator before it unless what remains
// is a root: "C:\dir\a" -> "C:\dir", "C:\a" -> "C:\", "C:a" -> "C:", "\a" -> "\", "a" -> "".
void CutToFolder(char16_t* path) noexcept;

// The last "." of the name part, or null when it has none or the path is null.
[[nodiscard]] const char16_t* ExtensionOf(const char16_t* path) noexcept;
[[nodiscard]] char16_t* ExtensionOf(char16_t* path) noexcept;

// Cuts the path at its extension and, when extension is not null, appends "." and it.
// An empty path is left alone.
void ReplaceExtension(char16_t* path, const char16_t* extension, std::size_t capacity) noexcept;

// Writes name over the name part, cut to the capacity left after the folder.
void ReplaceName(char16_t* path, const char16_t* name, std::size_t capacity) noexcept;

// "X:\" for a drive path (letter as written), "\\server\share\" for a UNC path (the whole
// path when nothing follows the share; "" when that does not fit), otherwise "".
void RootPart(const char16_t* path, char16_t* out, std::size_t capacity) noexcept;

// Copy in which every "/" becomes "\", cut to capacity - 1. out may be source's buffer.
void ToBackslashes(const char16_t* source, char16_t* out, std::size_t capacity) noexcept;

// In place: ? * < > | " and characters below 32 become "_", and so does every ":" from
// the third character on (a drive form in the first two characters stays).
void SanitizeName(char16_t* name) noexcept;

// The part of an archive entry name that stays inside the destination folder: parent
// groups, drives, server and share prefixes and leading separators and dot groups are
// dropped. Returns where the kept part begins inside name (name is not changed); when
// out is not null, copies the kept part into it (out may be name's own buffer).
const char16_t* SafeRelativeName(const char16_t* name, char16_t* out, std::size_t capacity) noexcept;

// The full form of name as the system resolves it against the current folder, with one
// retry through ToLongPath; on failure name itself. "" for a null or empty name. On
// POSIX the result is an engine name: backslash separators, absolute against the
// current folder ("\" or "/" at the start means absolute already), "." and ".."
// components resolved.
void ExpandFullPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept;

// The extended-length form: "\\?\C:\..." for a drive path, "\\?\UNC\srv\..." for a UNC
// path, otherwise built from the current folder. False for an empty path or when the
// result with its terminator does not fit (out is then unspecified). On POSIX, which has
// no such form, the drive and UNC rules apply as pure string work and the relative case
// (which would need a current drive) returns false, so the file layer's retry is skipped.
[[nodiscard]] bool ToLongPath(const char16_t* path, char16_t* out, std::size_t capacity) noexcept;

// Convenience forms on strings. Each copies its inputs into 2,048-character buffers
// first (so they are cut to 2,047 characters, as a caller buffer would cut them).
[[nodiscard]] std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
[[nodiscard]] std::u16string FolderPart(std::u16string_view path);
[[nodiscard]] std::u16string NamePart(std::u16string_view path);
[[nodiscard]] std::u16string SafeRelativeName(std::u16string_view name);
[[nodiscard]] std::u16string ExpandFullPath(std::u16string_view name);
// Empty when ToLongPath fails.
[[nodiscard]] std::u16string ToLongPath(std::u16string_view path);

namespace detail {
// The current folder as the platform reports it (Windows form on Windows, engine form
// with backslashes on POSIX), terminated; false when it is unknown or does not fit
// into capacity. Implemented per platform.
bool CurrentFolder(char16_t* out, std::size_t capacity) noexcept;
// The platform part of ExpandFullPath: one attempt at resolving name; false on failure
// or when the result needs capacity or more characters.
bool SystemFullPath(const char16_t* name, char16_t* out, std::size_t capacity) noexcept;
// Whether the platform has drive-relative current folders (so ToLongPath can build the
// relative form).
bool HasCurrentDrive() noexcept;
}  // namespace detail

}  // namespace tobrix
