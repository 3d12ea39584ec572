// inflate_tables.cpp - builds the multi-level decoding tables of canonical Huffman codes.
#include <new>

#include "codec/inflate.h"

namespace tobrix {

namespace {
constexpr int kMaxLength = 16;  // lengths are counted in 17 bins, 0..16
constexpr unsigned kMaxCodes = 288;
}  // namespace

void FreeHuffmanTable(HuffmanTableSet& set) noexcept {
  std::vector<HuffmanEntry>().swap(set.slots);
}

int BuildHuffmanTable(const std::uint8_t* lengths, unsigned n, unsigned simpleCount, const std::uint16_t* bases,
                      const std::uint8_t* extraBits, HuffmanTableSet& set, int& lookupWidth) noexcept {
  FreeHuffmanTable(set);
  if (n > kMaxCodes) n = kMaxCodes;
  // The table that holds the end-of-block code ends exactly with it, so that decoding
  // the last code of a stream never asks for bits beyond that code's table.
  const unsigned eobLength = n > 256 ? lengths[256] : 16u;

  unsigned count[kMaxLength + 1] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lengths[i] <= kMaxLength ? lengths[i] : kMaxLength];
  if (count[0] == n) {
    lookupWidth = 0;
    return kHuffmanComplete;
  }

  unsigned shortest = 1;
  while (count[shortest] == 0) ++shortest;
  unsigned longest = kMaxLength;
  while (count[longest] == 0) --longest;
  unsigned width = lookupWidth < 0 ? 0u : static_cast<unsigned>(lookupWidth);
  if (width < shortest) width = shortest;
  if (width > longest) width = longest;

  // Kraft check; the codes left free are placed after the real symbols as invalid slots.
  int free = 1 << shortest;
  for (unsigned len = shortest; len < longest; ++len) {
    free -= static_cast<int>(count[len]);
    if (free < 0) return kHuffmanOversubscribed;
    free <<= 1;
  }
  free -= static_cast<int>(count[longest]);
  if (free < 0) return kHuffmanOversubscribed;
  count[longest] += static_cast<unsigned>(free);

  // Symbols sorted by length, stable by symbol number (the free codes have none).
  unsigned realOffset[kMaxLength + 2];
  realOffset[1] = 0;
  for (unsigned len = 1; len <= kMaxLength; ++len)
    realOffset[len + 1] = realOffset[len] + count[len] - (len == longest ? static_cast<unsigned>(free) : 0u);
  std::uint16_t sorted[kMaxCodes];
  const unsigned used = n - count[0];
  for (unsigned i = 0; i < n; ++i)
    if (lengths[i] != 0) sorted[realOffset[lengths[i] <= kMaxLength ? lengths[i] : kMaxLength]++] = static_cast<std::uint16_t>(i);

  try {
    set.slots.reserve(1024);
    unsigned tableStart[kMaxLength + 1];  // slot index of the open table at each level
    unsigned tableWidth[kMaxLength + 1];  // its width
    unsigned pattern[kMaxLength + 1];     // code prefix that selected each level's table
    int level = -1;
    unsigned covered = 0;  // bits decoded by the levels above the deepest open table
    unsigned code = 0;     // current code, bit-reversed
    unsigned next = 0;     // next sorted symbol
    unsigned tableSize = 0;
    std::uint16_t lastValue = 0;  // invalid slots keep the value of the last slot written
    pattern[0] = 0;
    for (unsigned len = shortest; len <= longest; ++len) {
      unsigned left = count[len];
      while (left--) {
        // Open tables until the deepest one reaches this code's length.
        while (len > covered + (level >= 0 ? tableWidth[level] : 0u)) {
          if (level >= 0) covered += tableWidth[level];
          ++level;
          unsigned limit = longest - covered;
          if (limit > width) limit = width;
          unsigned w = len - covered;
          unsigned slots = 1u << w;
          if (slots > left + 1) {
            unsigned spare = slots - (left + 1);
            unsigned l = len;
            while (++w < limit) {
              spare <<= 1;
              if (spare <= count[++l]) break;
              spare -= count[l];
            }
          }
          if (covered + w > eobLength && covered < eobLength) w = eobLength - covered;
          tableSize = 1u << w;
          tableWidth[level] = w;
          const unsigned start = static_cast<unsigned>(set.slots.size());
          set.slots.resize(start + tableSize, HuffmanEntry{kHuffmanInvalid, 0, 0});
          tableStart[level] = start;
          if (level > 0) {
            pattern[level] = code;
            const unsigned parentWidth = tableWidth[level - 1];
            const unsigned index = (code & ((1u << covered) - 1)) >> (covered - parentWidth);
            lastValue = static_cast<std::uint16_t>(start);
            set.slots[tableStart[level - 1] + index] =
                HuffmanEntry{static_cast<std::uint8_t>(32 + w), static_cast<std::uint8_t>(parentWidth), lastValue};
          }
        }
        HuffmanEntry e;
        e.bits = static_cast<std::uint8_t>(len - covered);
        if (next >= used) {
          e.op = kHuffmanInvalid;
          e.value = lastValue;
        } else {
          const unsigned sym = sorted[next++];
          if (sym < simpleCount) {
            e.op = sym < 256 ? kHuffmanLiteral : kHuffmanEndOfBlock;
            e.value = static_cast<std::uint16_t>(sym);
          } else {
            e.op = extraBits[sym - simpleCount];
            e.value = bases[sym - simpleCount];
          }
          lastValue = e.value;
        }
        const unsigned step = 1u << (len - covered);
        HuffmanEntry* table = set.slots.data() + tableStart[level];
        for (unsigned j = code >> covered; j < tableSize; j += step) table[j] = e;
        // Advance the bit-reversed code.
        unsigned bit = 1u << (len - 1);
        while (code & bit) {
          code ^= bit;
          bit >>= 1;
        }
        code ^= bit;
        // Close the tables whose prefix no longer matches.
        while (level > 0 && (code & ((1u << covered) - 1)) != pattern[level]) {
          --level;
          covered -= tableWidth[level];
          tableSize = 1u << tableWidth[level];
        }
      }
    }
    lookupWidth = static_cast<int>(tableWidth[0]);
  } catch (const std::bad_alloc&) {
    FreeHuffmanTable(set);
    return kHuffmanNoMemory;
  }
  return (free != 0 && longest != 1) ? kHuffmanIncomplete : kHuffmanComplete;
}

}  // namespace tobrix
