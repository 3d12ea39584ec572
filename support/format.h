// format.h - our own printf-style formatter with typed arguments: a format that comes
// from a text file we do not control can never read an argument that was not passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tobrix {

// One argument of FormatText: a UTF-16 text, a signed or unsigned 64-bit integer or a
// character. Texts are held as views: the argument must outlive the call.
class FormatArg {
 public:
  enum class Kind : std::uint8_t { kText, kSigned, kUnsigned, kChar };

  FormatArg(std::u16string_view text) noexcept : kind_(Kind::kText), text_(text) {}
  FormatArg(const char16_t* text) noexcept
      : kind_(Kind::kText), text_(text != nullptr ? std::u16string_view(text) : std::u16string_view()) {}
  FormatArg(const std::u16string& text) noexcept : kind_(Kind::kText), text_(text) {}
  FormatArg(char16_t c) noexcept : kind_(Kind::kChar), unsigned_(c) {}
  FormatArg(int v) noexcept : kind_(Kind::kSigned), signed_(v) {}
  FormatArg(long v) noexcept : kind_(Kind::kSigned), signed_(v) {}
  FormatArg(long long v) noexcept : kind_(Kind::kSigned), signed_(v) {}
  FormatArg(unsigned v) noexcept : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArg(unsigned long v) noexcept : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArg(unsigned long long v) noexcept : kind_(Kind::kUnsigned), unsigned_(v) {}

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] std::u16string_view text() const noexcept { return text_; }
  [[nodiscard]] std::int64_t signedValue() const noexcept { return signed_; }
  [[nodiscard]] std::uint64_t unsignedValue() const noexcept { return unsigned_; }

 private:
  Kind kind_;
  std::u16string_view text_;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
};

// Formats printf-style. Conversions: %s %ls %S %hs %ws (a text), %d %i %u %x %X, %c,
// %%; flags '-', '0', '+', ' ', '#'; a width and, for texts, a precision (%.3s; for
// numbers the minimum digit count). Length modifiers (h, l, ll, w, I64, z, j, t) are
// accepted and ignored, except that ll/I64/j/z/t make a negative value shown by %u or
// %x a 64-bit one (without them it is shown as a 32-bit one, as C's int is).
// Arguments are used in order; a missing one formats as empty text; an argument of
// another kind is converted (a number for %s prints the number, a text for %d prints
// the text, a character for %d its code). An unknown conversion is copied literally.
[[nodiscard]] std::u16string FormatText(std::u16string_view format, std::span<const FormatArg> args);
[[nodiscard]] inline std::u16string FormatText(std::u16string_view format,
                                               std::initializer_list<FormatArg> args) {
  return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()));
}

// The same into a caller buffer of capacity characters (terminator included): what does
// not fit is cut and the text is always terminated (capacity 0 writes nothing). Returns
// the number of characters written, without the terminator. Never allocates.
std::size_t FormatTextInto(char16_t* out, std::size_t capacity, std::u16string_view format,
                           std::span<const FormatArg> args) noexcept;
inline std::size_t FormatTextInto(char16_t* out, std::size_t capacity, std::u16string_view format,
                                  std::initializer_list<FormatArg> args) noexcept {
  return FormatTextInto(out, capacity, format, std::span<const FormatArg>(args.begin(), args.size()));
}

// FormatText cut to capacity - 1 characters, as a buffer of that capacity would hold it.
[[nodiscard]] std::u16string FormatTextCut(std::size_t capacity, std::u16string_view format,
                                           std::span<const FormatArg> args);
[[nodiscard]] inline std::u16string FormatTextCut(std::size_t capacity, std::u16string_view format,
                                                  std::initializer_list<FormatArg> args) {
  return FormatTextCut(capacity, format, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace tobrix
