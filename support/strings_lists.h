// strings_lists.h - bounded string copies, character classes, number parsing and
// formatting, the growable array, the list of strings in one block, the system version,
// progress percentages and loading libraries from the system folder only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <exception>
#include <string_view>
#include <type_traits>

#include "support/failure_sink.h"
#include "support/text_buffer.h"

namespace tobrix {

// Bounded copies: capacity counts the terminator; at most capacity - 1 characters are
// copied and the output is terminated; capacity 0 writes nothing. Null sources read as "".
void CopyTextW(char16_t* out, const char16_t* source, std::size_t capacity) noexcept;
void CopyText(char* out, const char* source, std::size_t capacity) noexcept;
// When the text already in out is shorter than capacity, copies source behind it with
// the capacity left; otherwise out is left unchanged.
void AppendTextW(char16_t* out, const char16_t* source, std::size_t capacity) noexcept;
void AppendText(char* out, const char* source, std::size_t capacity) noexcept;

[[nodiscard]] constexpr bool IsAsciiLetter(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
[[nodiscard]] constexpr bool IsDigitChar(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
[[nodiscard]] constexpr bool IsBlank(char16_t c) noexcept { return c == u' ' || c == u'\t'; }
[[nodiscard]] constexpr char16_t UpperAscii(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// An optional "-" at the very start, then decimal digits up to the first other
// character. No blanks are skipped; no digits give 0; overflow wraps (never traps).
[[nodiscard]] std::int64_t ParseInt(const char16_t* text) noexcept;
[[nodiscard]] std::int64_t ParseInt(std::u16string_view text) noexcept;

// Decimal digits, "-" first for a negative value, cut to capacity (callers give 50).
void FormatInt(std::int64_t value, char16_t* out, std::size_t capacity) noexcept;

// 100 when total < part, 0 when total is 0, otherwise part * 100 / total truncated.
[[nodiscard]] int ProgressPercent(std::uint64_t part, std::uint64_t total) noexcept;

// The system version as major * 256 + minor (0x600 is 6.0), asked once and remembered;
// 0x501 for a system outside the NT family. On POSIX a constant 0xA00, so that
// version-gated behaviour takes its current form.
[[nodiscard]] unsigned OsVersionNumber() noexcept;

// Loads a library by file name from the system folder only, never from the module's or
// the current folder. Null when the system folder is unknown or loading fails. On POSIX
// there is no such folder and the result is always null. Free with FreeSystemLibrary.
[[nodiscard]] void* LoadFromSystemFolder(const char16_t* fileName) noexcept;
void FreeSystemLibrary(void* library) noexcept;
// A function of a library loaded above; null when it has none.
[[nodiscard]] void* SystemLibraryFunction(void* library, const char* name) noexcept;

// A growable array of trivially copyable elements. Add raises the count and makes room:
// the new capacity is the larger of the count and capacity + capacity / 4 + 32. With a
// maximum count (not 0), a count above it is reported to the sink (ReportArrayLimit) and
// ends the run (RaiseMemoryError); so does a failed allocation. Without a sink (tests)
// the limit throws ArrayLimitExceeded and an allocation failure std::bad_alloc. The
// count is unchanged when Add fails.
// A GrowArray without a sink went above its maximum count.
struct ArrayLimitExceeded final : std::exception {
  [[nodiscard]] const char* what() const noexcept override { return "maximum allowed array size exceeded"; }
};

template <typename T>
class GrowArray {
  static_assert(std::is_trivially_copyable_v<T>, "GrowArray holds trivially copyable elements");

 public:
  explicit GrowArray(FailureSink* sink = nullptr, std::size_t maximumCount = 0) noexcept
      : sink_(sink), maximum_(maximumCount) {}
  ~GrowArray() { Release(); }
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;
  GrowArray(GrowArray&& other) noexcept
      : data_(other.data_), count_(other.count_), capacity_(other.capacity_), sink_(other.sink_),
        maximum_(other.maximum_) {
    other.data_ = nullptr;
    other.count_ = other.capacity_ = 0;
  }
  GrowArray& operator=(GrowArray&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      count_ = other.count_;
      capacity_ = other.capacity_;
      sink_ = other.sink_;
      maximum_ = other.maximum_;
      other.data_ = nullptr;
      other.count_ = other.capacity_ = 0;
    }
    return *this;
  }

  // Raises the count by n (the new elements are not initialised); returns the index of
  // the first new element.
  std::size_t Add(std::size_t n) {
    const std::size_t first = count_;
    if (n > SIZE_MAX - count_) Fail(false);
    const std::size_t wanted = count_ + n;
    if (wanted > capacity_) {
      if (maximum_ != 0 && wanted > maximum_) Fail(true);
      std::size_t grown = capacity_ + capacity_ / 4 + 32;
      if (grown < capacity_) grown = SIZE_MAX;  // wrapped
      const std::size_t newCapacity = wanted > grown ? wanted : grown;
      // No object may be larger than PTRDIFF_MAX bytes; do not even ask for one.
      if (newCapacity > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T)) Fail(false);
      void* grownData = std::realloc(data_, newCapacity * sizeof(T));
      if (grownData == nullptr) Fail(false);
      data_ = static_cast<T*>(grownData);
      capacity_ = newCapacity;
    }
    count_ = wanted;
    return first;
  }
  // Add(1) and a copy of element into the new last place.
  void Append(const T& element) {
    const T copy = element;  // element may live inside the array being reallocated
    const std::size_t i = Add(1);
    data_[i] = copy;
  }
  // Frees the data; count and capacity become 0.
  void Release() noexcept {
    std::free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
  }
  // Lowers the count (never raises it); keeps the allocation.
  void Truncate(std::size_t count) noexcept {
    if (count < count_) count_ = count;
  }

  [[nodiscard]] std::size_t Count() const noexcept { return count_; }
  [[nodiscard]] std::size_t Capacity() const noexcept { return capacity_; }
  [[nodiscard]] std::size_t MaximumCount() const noexcept { return maximum_; }
  void SetMaximumCount(std::size_t maximumCount) noexcept { maximum_ = maximumCount; }
  [[nodiscard]] T* Data() noexcept { return data_; }
  [[nodiscard]] const T* Data() const noexcept { return data_; }
  [[nodiscard]] T& operator[](std::size_t i) noexcept { return data_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  [[nodiscard]] T* begin() noexcept { return data_; }
  [[nodiscard]] T* end() noexcept { return data_ + count_; }
  [[nodiscard]] const T* begin() const noexcept { return data_; }
  [[nodiscard]] const T* end() const noexcept { return data_ + count_; }

 private:
  [[noreturn]] void Fail(bool limit) {
    if (sink_ != nullptr) {
      if (limit) sink_->ReportArrayLimit(static_cast<std::uint32_t>(maximum_));
      sink_->RaiseMemoryError();
    }
    if (limit) throw ArrayLimitExceeded();
    throw std::bad_alloc();
  }

  T* data_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  FailureSink* sink_ = nullptr;
  std::size_t maximum_ = 0;
};

// A list of UTF-16 strings kept one after another, each with its terminator, in one
// block. Iteration (Rewind, NextText) costs no allocation; a pointer from NextText stays
// valid until the next AddText or ClearList. Failures end the run as GrowArray's do.
class TextList {
 public:
  explicit TextList(FailureSink* sink = nullptr, std::size_t maximumUnits = 0) noexcept
      : text_(sink, maximumUnits) {}

  // Appends the text (null counts as "") with its terminator and counts it.
  void AddText(const char16_t* text);
  void AddText(std::u16string_view text);
  // Sets the read position to the first string.
  void Rewind() noexcept { readPosition_ = 0; }
  // The string at the read position, moving past it; null at the end of the block.
  [[nodiscard]] const char16_t* NextText() noexcept;
  // NextText copied into out (CopyTextW); false at the end (out is then left alone).
  bool NextTextInto(char16_t* out, std::size_t capacity) noexcept;
  // Empties the list and releases its block.
  void ClearList() noexcept;

  [[nodiscard]] std::size_t Count() const noexcept { return count_; }
  [[nodiscard]] bool Empty() const noexcept { return count_ == 0; }

 private:
  GrowArray<char16_t> text_;
  std::size_t count_ = 0;
  std::size_t readPosition_ = 0;
};

}  // namespace tobrix
