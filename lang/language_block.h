// language_block.h - finds the plain-text language block appended to the module, parses it
// into the LanguageText store and answers lookups of its texts by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

class FailureSink;

// Limits of the search and of the parser.
inline constexpr std::size_t kBlockPieceCount = 256;
inline constexpr std::size_t kBlockPieceStep = 8176;
// Every piece is read with 32 bytes of overlap, so a marker of 26 bytes is always seen whole.
inline constexpr std::size_t kBlockPieceSize = kBlockPieceStep + 32;
inline constexpr std::uint64_t kBlockLatestStart = kBlockPieceCount * kBlockPieceStep;  // 2,093,056
inline constexpr std::size_t kBlockReadLimit = 2097152;
inline constexpr std::size_t kBlockTextLimit = 1048576;
inline constexpr std::size_t kBlockValueLimit = 65536;
inline constexpr std::size_t kBlockKeyStored = 49;
inline constexpr std::size_t kBlockKeyLimit = 99;
inline constexpr std::size_t kBlockWordLimit = 99;

// One key line of the block: the section prefix and key name (at most 49 bytes) and its
// text with escapes resolved and blanks and quotes trimmed (at most 65,536 units).
struct LanguageEntry {
  std::string key;
  std::u16string text;
};

// The localisation store: filled once from the block, read-only afterwards.
class LanguageText {
 public:
  LanguageText() = default;

  // Appends an entry; the index is not updated until BuildIndex.
  void AddEntry(std::string key, std::u16string text);
  // Sorts the key index by key in byte order.
  void BuildIndex();
  // Forgets every entry and clears the right-to-left flag.
  void Clear();

  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] const std::vector<LanguageEntry>& entries() const noexcept { return entries_; }

  // False when the store is empty or no entry has exactly this key (bytes, case matters);
  // otherwise copies its text into buffer, cut to capacity - 1 units, terminated.
  [[nodiscard]] bool FindLanguageText(std::string_view key, char16_t* buffer, std::size_t capacity) const;
  // The entry's text, or null when there is none. Valid while the store is unchanged.
  [[nodiscard]] const std::u16string* FindText(std::string_view key) const;

  [[nodiscard]] bool IsRightToLeft() const noexcept { return rightToLeft_; }
  void SetRightToLeft(bool value) noexcept { rightToLeft_ = value; }

 private:
  std::vector<LanguageEntry> entries_;
  std::vector<std::uint32_t> index_;  // positions in entries_, sorted by key
  bool rightToLeft_ = false;
};

// What the search reads from: the module's own file, or bytes in memory for tests.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Reads up to n bytes starting at offset into buffer; returns the count read, fewer at
  // the end of the file and 0 past it or on a read failure.
  [[nodiscard]] virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) = 0;
};

// A BlockSource over bytes owned by the caller.
class MemoryBlockSource final : public BlockSource {
 public:
  explicit MemoryBlockSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) override;
  // How many ReadAt calls were made (the search reads at most 256 pieces and the block).
  [[nodiscard]] std::size_t readCount() const noexcept { return readCount_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t readCount_ = 0;
};

enum class BlockKind { kNone, kAnsi, kUtf16 };

struct BlockLocation {
  BlockKind kind = BlockKind::kNone;
  std::uint64_t offset = 0;
};

// Searches offsets 0 to 2,093,056 for the 8-bit marker, the UTF-16 marker and the QAL
// signature, in that order at each offset. Kind kNone when no marker comes first.
[[nodiscard]] BlockLocation FindLanguageBlock(BlockSource& source);

// Turns the bytes read from the marker on into the text to parse: UTF-16 little-endian
// units, or 8-bit text in the ANSI code page ended by its first zero byte. Never longer
// than 1,048,576 units.
[[nodiscard]] std::u16string DecodeLanguageBlock(BlockKind kind, std::span<const std::uint8_t> data);

// Parses the text line by line into store (entries in line order, sets or clears the
// right-to-left flag on DIRECTION lines) and builds the key index. The first line (the
// marker's) is never a key line. Entries the store cannot take raise the memory error
// through sink when one is given.
void ParseLanguageBlock(LanguageText& store, std::u16string_view text, FailureSink* sink = nullptr);

// Steps of LoadLanguageBlock on an open source: finds the block, reads up to 2 MB of it,
// decodes and parses it. Returns true when a block was loaded. Never reports an error;
// without a block the store stays empty.
bool LoadLanguageBlockFrom(LanguageText& store, BlockSource& source, FailureSink* sink = nullptr);

// The right-to-left decision after the parse: the flag is set when the module has a
// dialog resource named "RTL". Returns the flag.
bool ApplyModuleDirection(LanguageText& store, bool moduleHasRtlDialog) noexcept;

// The file LoadLanguageBlock reads: a name without any separator (\ or /) is taken from the
// module's folder (the module path with its name part replaced); any other name as given.
[[nodiscard]] std::u16string LanguageBlockFileName(std::u16string_view fileName, std::u16string_view modulePath);

// Platform side of the direction step (language_block_win32.cpp / _posix.cpp): whether the
// module carries a dialog resource named "RTL", and making the process layout right to left.
[[nodiscard]] bool ModuleHasRtlDialog() noexcept;
void SetProcessRightToLeftLayout() noexcept;

}  // namespace tobrix
