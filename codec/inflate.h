// inflate.h - the Deflate and Deflate64 decoder: one call decodes one entry through an InflateHost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/inflate_host.h"

namespace tobrix {

inline constexpr std::size_t kInflateWindowSize = 65536;

// Results of Inflate and the block decoders.
enum InflateResult : int {
  kInflateOk = 0,
  kInflateCorrupt = 1,      // bad data, premature end, or cancelled by the user
  kInflateBadBlock = 2,     // block type 3 or an over-subscribed code
  kInflateNoMemory = 3,
};

// Results of BuildHuffmanTable.
enum HuffmanBuildResult : int {
  kHuffmanComplete = 0,
  kHuffmanIncomplete = 1,   // tables built; slots no code reaches decode as invalid
  kHuffmanOversubscribed = 2,  // no tables
  kHuffmanNoMemory = 3,     // nothing left allocated
};

// Slot operations: 0..16 extra bits of a length or distance base; kHuffmanEndOfBlock;
// kHuffmanLiteral (a literal byte or, in the code-length table, a symbol); 33..63 a
// link to a sub-table decoding op - 32 more bits; kHuffmanInvalid.
inline constexpr std::uint8_t kHuffmanEndOfBlock = 31;
inline constexpr std::uint8_t kHuffmanLiteral = 32;
inline constexpr std::uint8_t kHuffmanInvalid = 99;

// One slot of a decoding table. For a link, bits is the width of the table holding the
// slot and value is the index of the sub-table in HuffmanTableSet::slots.
struct HuffmanEntry {
  std::uint8_t op;
  std::uint8_t bits;
  std::uint16_t value;
};

// All tables of one code: the first-level table at index 0 (2^lookup width slots), its
// sub-tables behind it. Freed as a whole.
struct HuffmanTableSet {
  std::vector<HuffmanEntry> slots;
  [[nodiscard]] bool Empty() const noexcept { return slots.empty(); }
};

// Builds the canonical-code tables for lengths[0..n) (n <= 288, lengths 0..16). Symbols
// below simpleCount decode to themselves (op kHuffmanLiteral below 256, kHuffmanEndOfBlock
// from 256 on); symbol simpleCount + i decodes to bases[i] with extraBits[i] extra bits.
// lookupWidth: in the wanted first-level width, out the width used (0 for an empty code).
// Returns a HuffmanBuildResult; on 2 and 3 the set is left empty.
[[nodiscard]] int BuildHuffmanTable(const std::uint8_t* lengths, unsigned n, unsigned simpleCount,
                                    const std::uint16_t* bases, const std::uint8_t* extraBits,
                                    HuffmanTableSet& set, int& lookupWidth) noexcept;

// Frees every table of the set; an empty set is fine.
void FreeHuffmanTable(HuffmanTableSet& set) noexcept;

// The decoder's state for one extraction run (owned by the engine's session). The
// window lives across entries of one run; the fixed-code tables are built once per
// method per run and kept until ReleaseFixedTables or ResetForRun.
class InflateState {
 public:
  InflateState();  // allocates the window (throws std::bad_alloc) and zero-fills it
  InflateState(const InflateState&) = delete;
  InflateState& operator=(const InflateState&) = delete;

  // Start of an extraction run: zero-fills the window and forgets the fixed tables.
  void ResetForRun() noexcept;

  [[nodiscard]] std::uint8_t* Window() noexcept { return window_.get(); }
  [[nodiscard]] const std::uint8_t* Window() const noexcept { return window_.get(); }

  // Bit state and window position as stored at the end of the last block.
  std::uint32_t windowPos = 0;
  std::uint64_t bitBuffer = 0;
  std::int32_t bitCount = 0;

  // Fixed-code table caches, index 0 Deflate, 1 Deflate64.
  HuffmanTableSet fixedLiteral[2];
  HuffmanTableSet fixedDistance[2];
  int fixedLiteralWidth[2] = {0, 0};
  int fixedDistanceWidth[2] = {0, 0};

  // The decoder's own single-lookup tables, derived from the code sets it decodes with:
  // one set per fixed code (valid while fixedFastReady[m]) and one for dynamic blocks.
  // Forgotten together with the fixed tables.
  bool fixedFastReady[2] = {false, false};
  [[nodiscard]] std::uint32_t* FastTableStorage() noexcept { return fast_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> window_;
  std::unique_ptr<std::uint32_t[]> fast_;
};

// Decodes one entry's Deflate (deflate64 false) or Deflate64 data read through host
// and hands the output to host.FlushOutput in 65,536-byte units plus a final partial
// window (only on success). Returns an InflateResult. Calls host.PumpMessages and
// host.CancelRequested every 65,536 symbols of a block, host.CancelRequested and
// host.ReportProgress after each block. Input it took ahead from host.EntryInput()
// but did not need is given back to the cursor before it returns, so the cursor then
// stands exactly where a byte-at-a-time reader would have left it. Exceptions thrown
// by the host pass through; the decoder itself throws nothing.
[[nodiscard]] int Inflate(InflateState& state, InflateHost& host, bool deflate64);

// Frees the cached fixed tables of both methods (end of an extraction run).
void ReleaseFixedTables(InflateState& state) noexcept;

}  // namespace tobrix
