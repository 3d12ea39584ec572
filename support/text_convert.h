// text_convert.h - conversions between UTF-16 and UTF-8, the ANSI and the OEM code
// page, UTF-8 validity and plain-ASCII tests, and precomposition of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tobrix {

// Every conversion writes into a caller buffer (capacity in UTF-16 units or in bytes,
// terminator included), never past it, and terminates the output whenever the capacity
// is not 0. Null sources read as "".

// Which code pages stand for "ANSI" and "OEM". 0 means the system's own: on Windows
// CP_ACP and CP_OEMCP; on POSIX the numbers in the environment variables
// TOBRIX_ANSI_CODEPAGE and TOBRIX_OEM_CODEPAGE, else 1252 and 437. A number without a
// table on POSIX falls back to that default. The choice is process-wide; tests set it
// and set it back with SetCodePages(0, 0).
void SetCodePages(unsigned ansiCodePage, unsigned oemCodePage) noexcept;
// The code pages conversions use now (on Windows 0 stands for the system's own).
[[nodiscard]] unsigned AnsiCodePage() noexcept;
[[nodiscard]] unsigned OemCodePage() noexcept;

// ANSI text -> UTF-16. The output is emptied first and terminated at capacity - 1 in
// every case; false when the conversion fails (for instance when the output is too small).
bool AnsiToWide(const char* source, char16_t* out, std::size_t capacity) noexcept;

// UTF-16 -> ANSI text; characters the code page lacks become its best fit or "?".
// False when the conversion fails (for instance when the output is too small).
bool WideToAnsi(const char16_t* source, char* out, std::size_t capacity) noexcept;

// OEM text -> UTF-16 through the OEM code page (terminated at capacity - 1; false on failure).
bool OemToWide(const char* source, char16_t* out, std::size_t capacity) noexcept;

// OEM text -> ANSI text: converts min(length + 1, capacity) bytes and terminates at the
// last of them. Characters the ANSI page lacks become its best fit or "?".
void OemToAnsi(const char* source, char* out, std::size_t capacity) noexcept;

// An archive entry's 8-bit name -> UTF-16 by encoding: 0 ANSI, 1 OEM (through OemToAnsi,
// then AnsiToWide), 2 UTF-8 (DecodeUtf8). The output is terminated at capacity - 1.
inline constexpr int kEncodingAnsi = 0;
inline constexpr int kEncodingOem = 1;
inline constexpr int kEncodingUtf8 = 2;
void DecodeEntryName(const char* name, char16_t* out, std::size_t capacity, int encoding);

// The UTF-16 name when present and not empty (not copied when it already is out),
// otherwise the 8-bit name through AnsiToWide, otherwise "".
void PickName(const char* name8, const char16_t* name16, char16_t* out, std::size_t capacity) noexcept;

// UTF-8 -> UTF-16. False for a bad lead byte or a missing continuation byte (the output
// ends where it stood) and for a code point above 0x10FFFF (skipped, taking room for
// two units). Text that does not fit is cut before the character and stays true.
// Overlong forms and encoded surrogates give the code point they spell.
bool DecodeUtf8(const char* source, char16_t* out, std::size_t capacity) noexcept;

// UTF-16 -> UTF-8. Surrogate pairs become one 4-byte character; a lone surrogate is
// encoded as its own code point. A character whose bytes do not fit ends the output
// (never split).
void EncodeUtf8(const char16_t* source, char* out, std::size_t capacity) noexcept;

// The structural UTF-8 test: lead bytes with 2 to 6 leading ones need that many - 1
// continuation bytes within length; stray continuation bytes, 0xFE and 0xFF are invalid.
// Overlong forms and values above 0x10FFFF pass. Empty text is valid.
[[nodiscard]] bool Utf8Valid(const std::uint8_t* bytes, std::size_t length) noexcept;
[[nodiscard]] bool Utf8Valid(std::string_view bytes) noexcept;
// Utf8Valid of a zero-terminated string without its terminator.
[[nodiscard]] bool Utf8ValidText(const char* text) noexcept;

// No byte (unit) of 0x80 or more before the terminator.
[[nodiscard]] bool IsAsciiText(const char* text) noexcept;
[[nodiscard]] bool IsAsciiWide(const char16_t* text) noexcept;

// In place: combining sequences become precomposed characters, cut to capacity. On
// Windows 6.0 or later through the system's fold; on POSIX by canonical composition
// (NFC) of Latin, Greek and Cyrillic letters with their combining marks. Left unchanged
// when that fails.
void PrecomposeName(char16_t* name, std::size_t capacity) noexcept;

// Convenience forms on strings (no length limit).
[[nodiscard]] std::u16string Utf8ToWide(std::string_view utf8);  // malformed bytes end the text
[[nodiscard]] std::string WideToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string AnsiToWide(std::string_view ansi);
[[nodiscard]] std::string WideToAnsi(std::u16string_view text);

namespace detail {
// Platform parts. On Windows code page 0 is the system's own for that role; on POSIX
// ResolveCodePage never returns 0.
unsigned ResolveCodePage(unsigned requested, bool oem) noexcept;
// Converts source up to and including its terminator. When out is too small it holds
// what fitted and the result is false.
bool PlatformToWide(unsigned codePage, bool oem, const char* source, char16_t* out,
                    std::size_t capacity) noexcept;
bool PlatformFromWide(unsigned codePage, bool oem, const char16_t* source, char* out,
                      std::size_t capacity) noexcept;
// Converts count bytes of OEM text into ANSI text.
void PlatformOemToAnsi(unsigned oemCodePage, unsigned ansiCodePage, const char* source, char* out,
                       std::size_t count) noexcept;
// Composes source into out; false on failure (or when the system has no such service).
bool PlatformPrecompose(const char16_t* source, char16_t* out, std::size_t capacity) noexcept;
}  // namespace detail

}  // namespace tobrix
