// inflate.cpp - the Deflate/Deflate64 decoder: exact byte-at-a-time rules at the edges,
// a word-wide fast loop in the middle of the input buffer and the window.
#include "codec/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <cpuid.h>
#include <immintrin.h>

namespace tobrix {
namespace {

constexpr std::uint32_t kWindow = static_cast<std::uint32_t>(kInflateWindowSize);

// Length symbols 257..287 and distance symbols 0..31. The two methods differ only in
// length symbol 285 and distance symbols 30 and 31; 99 marks an invalid symbol.
constexpr std::uint16_t kLengthBase[2][31] = {
    {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0},
    {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3, 0, 0}};
constexpr std::uint8_t kLengthExtra[2][31] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99}};
constexpr std::uint16_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                             49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistanceExtra[2][32] = {
    {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99},
    {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14}};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

inline std::uint64_t LoadLe64(const std::uint8_t* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// A point of the fast loop from which the symbols can be parsed again.
struct Checkpoint {
  const std::uint8_t* in;
  std::uint64_t bb;
  unsigned bc;
  std::uint64_t sym;
  bool exact;  // sh below is the true look-ahead of a byte-at-a-time reader
  int sh;
};

// The fast loop's tables resolve a whole code, and for a length or distance code its
// base and extra bits, with one lookup of kFastLiteralBits (kFastDistanceBits) bits.
// Entry layout: bits 0-7 the bits to take (code and extra bits); bits 8-12 the code's
// own length, where the extra bits start; bits 16-31 the base. A literal has bit 31
// set and its byte in bits 8-15. Special entries (end of block, invalid code, code
// longer than the lookup) have bit 30 (literal/length) or bit 14 (distance) set and
// say which in bits 16-17. Long codes are walked in the multi-level tables instead.
constexpr int kFastLiteralBits = 11;
constexpr int kFastDistanceBits = 8;
constexpr std::uint32_t kFastLiteralSize = 1u << kFastLiteralBits;
constexpr std::uint32_t kFastDistanceSize = 1u << kFastDistanceBits;
constexpr std::uint32_t kFastSetSize = kFastLiteralSize + kFastDistanceSize;
constexpr std::uint32_t kFastLiteral = 1u << 31;
constexpr std::uint32_t kFastSpecial = 1u << 30;
constexpr std::uint32_t kFastDistanceSpecial = 1u << 14;
constexpr std::uint32_t kFastEnd = 0u << 16;
constexpr std::uint32_t kFastBad = 1u << 16;
constexpr std::uint32_t kFastLong = 2u << 16;
constexpr int kFixedFastSet[2] = {0, 1};
constexpr int kDynamicFastSet = 2;

[[nodiscard]] constexpr bool IsLink(const HuffmanEntry& e) noexcept {
  return e.op > kHuffmanLiteral && e.op != kHuffmanInvalid;
}

// The fast entry of a final slot whose code takes length bits in all.
[[nodiscard]] constexpr std::uint32_t FastEntry(const HuffmanEntry& e, unsigned length, bool distance) noexcept {
  const std::uint32_t special = distance ? kFastDistanceSpecial : kFastSpecial;
  if (e.op == kHuffmanLiteral && !distance) return kFastLiteral | (static_cast<std::uint32_t>(e.value & 0xFF) << 8) | length;
  if (e.op == kHuffmanEndOfBlock && !distance) return special | kFastEnd | length;
  if (e.op > 16) return special | kFastBad | length;
  return (static_cast<std::uint32_t>(e.value) << 16) | (length << 8) | (length + e.op);
}

// The code lengths of one code, with what its symbols decode to (as BuildHuffmanTable
// takes them).
struct CodeLengths {
  const std::uint8_t* lengths;
  unsigned n;
  unsigned simpleCount;
  const std::uint16_t* bases;
  const std::uint8_t* extraBits;
};

// Fills 2^fastBits fast entries straight from the code lengths of a code that
// BuildHuffmanTable accepted. Index i stands for the next fastBits input bits; a code
// of at most fastBits bits fills every index it is a prefix of, a longer one marks its
// fastBits-bit prefix kFastLong. The codes an incomplete code leaves free are the last
// ones of the longest length, as in the multi-level tables, and decode as invalid after
// that many bits. An empty code reads as invalid after no bits.
void BuildFastTable(const CodeLengths& c, int fastBits, bool distance, std::uint32_t* out) noexcept {
  const std::uint32_t size = 1u << fastBits;
  const std::uint32_t special = distance ? kFastDistanceSpecial : kFastSpecial;
  const unsigned n = c.n > 288 ? 288u : c.n;
  unsigned count[17] = {};
  for (unsigned i = 0; i < n; ++i) ++count[c.lengths[i] <= 16 ? c.lengths[i] : 16];
  if (count[0] == n) {
    for (std::uint32_t i = 0; i < size; ++i) out[i] = special | kFastBad;
    return;
  }
  unsigned longest = 16;
  while (count[longest] == 0) --longest;
  std::uint32_t used = 0;  // code space taken, in units of one longest code
  for (unsigned len = 1; len <= longest; ++len) used += count[len] << (longest - len);
  const std::uint32_t free = (1u << longest) - used;
  unsigned offset[18];
  offset[1] = 0;
  for (unsigned len = 1; len <= 16; ++len) offset[len + 1] = offset[len] + count[len];
  std::uint16_t sorted[288];
  for (unsigned i = 0; i < n; ++i)
    if (c.lengths[i] != 0) sorted[offset[c.lengths[i] <= 16 ? c.lengths[i] : 16]++] = static_cast<std::uint16_t>(i);

  // The table grows with the code length: doubling it repeats every shorter code's
  // entries over the new top bit, and each code of the current length then takes its
  // one slot. Codes longer than the lookup mark their prefix slot in the full table.
  unsigned code = 0;  // current code, bit-reversed
  unsigned next = 0;
  unsigned width = 0;  // bits the table covers so far
  const unsigned fast = static_cast<unsigned>(fastBits);
  auto grow = [&](unsigned to) {
    if (width == 0) width = to;
    for (; width < to; ++width) std::memcpy(out + (1u << width), out, (std::size_t{1} << width) * sizeof(std::uint32_t));
  };
  for (unsigned len = 1; len <= longest; ++len) {
    const unsigned real = count[len];
    const unsigned all = real + (len == longest ? free : 0u);
    if (all == 0) continue;
    grow(len < fast ? len : fast);
    for (unsigned k = 0; k < all; ++k) {
      std::uint32_t entry;
      if (len > fast) {
        entry = special | kFastLong;
      } else if (k >= real) {
        entry = special | kFastBad | len;
      } else {
        const unsigned sym = sorted[next + k];
        HuffmanEntry e;
        if (sym < c.simpleCount) {
          e.op = sym < 256 ? kHuffmanLiteral : kHuffmanEndOfBlock;
          e.value = static_cast<std::uint16_t>(sym);
        } else {
          e.op = c.extraBits[sym - c.simpleCount];
          e.value = c.bases[sym - c.simpleCount];
        }
        entry = FastEntry(e, len, distance);
      }
      out[code & (size - 1)] = entry;
      unsigned bit = 1u << (len - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;
    }
    next += real;
  }
  grow(fast);
}

// One code set as the decoding loops use it.
struct CodeTables {
  const HuffmanEntry* lit;
  const HuffmanEntry* dist;
  int litWidth;
  int distWidth;
  const std::uint32_t* fastLit;   // kFastLiteralSize entries
  const std::uint32_t* fastDist;  // kFastDistanceSize entries
};

// Word copies through a register: the source is read whole before the destination is
// written, which the pattern copies below rely on.
inline void Copy8(std::uint8_t* d, const std::uint8_t* s) noexcept {
  std::uint64_t w;
  std::memcpy(&w, s, 8);
  std::memcpy(d, &w, 8);
}
inline void Copy16(std::uint8_t* d, const std::uint8_t* s) noexcept {
  std::uint8_t w[16];
  std::memcpy(w, s, 16);
  std::memcpy(d, w, 16);
}

// Copies a match of length bytes (3..258) to d from s = d - distance, or from a source
// that does not overlap [d, d + length) when distance is 0. Whole words are written; the
// up to 15 bytes a last word writes beyond the match are put back as they were, so the
// window holds exactly what a byte-by-byte copy leaves. The window has room for them.
inline void CopyWords(std::uint8_t* d, const std::uint8_t* s, std::uint32_t distance, std::uint32_t length) noexcept {
  std::uint8_t* const end = d + length;
  std::uint8_t saved[16];
  std::memcpy(saved, end, 16);
  if (distance == 0 || distance >= 16) {
    Copy16(d, s);
    if (length > 16) {
      d += 16;
      s += 16;
      do {
        Copy16(d, s);
        d += 16;
        s += 16;
      } while (d < end);
    }
  } else if (distance >= 8) {
    do {
      Copy8(d, s);
      d += 8;
      s += 8;
    } while (d < end);
  } else if (distance == 1) {
    const std::uint64_t v = 0x0101010101010101ull * *s;
    do {
      std::memcpy(d, &v, 8);
      d += 8;
    } while (d < end);
  } else {
    // Steps of `distance` bytes until a whole word of the pattern exists, then words
    // from a multiple of the distance back.
    std::uint8_t* q = d;
    do {
      Copy8(q, q - distance);
      q += distance;
    } while (q < d + 8);
    const std::size_t period = static_cast<std::size_t>(q - d);
    while (q < end) {
      Copy8(q, q - period);
      q += 8;
    }
  }
  std::memcpy(end, saved, 16);
}

bool HasBmi2() noexcept;

// Two bit counts are kept. bc counts the bits really held in bb, which the fast loop
// tops up eight bytes at a time. sh counts the bits a reader that fetches one byte at a
// time, only when a step needs more bits than it holds, would hold at this point: the
// difference (always whole bytes) is given back to the cursor when Inflate returns, so
// the reader's position afterwards is the same as with such a reader. Bytes fetched
// from the reader (ReadEntryByte) are always fetched exactly when that reader would.
class Decoder {
 public:
  Decoder(InflateState& state, InflateHost& host, bool deflate64)
      : st_(state), host_(host), cur_(host.EntryInput()), d64_(deflate64 ? 1 : 0), win_(state.Window()) {
    // One-time processor probe; the choice never changes during the process.
    static const bool bmi2 = HasBmi2();
    bmi2_ = bmi2;
  }

  int Run();

 private:
  // Exact bit input.
  [[nodiscard]] bool NeedBits(int n);
  void DumpBits(int n) noexcept {
    bb_ >>= n;
    bc_ -= n;
    sh_ -= n;
  }
  [[nodiscard]] std::uint32_t Peek(int n) const noexcept {
    return static_cast<std::uint32_t>(bb_) & ((1u << n) - 1u);
  }
  void StoreBlockState() noexcept {
    st_.windowPos = wpos_;
    st_.bitBuffer = bb_;
    st_.bitCount = sh_;
  }
  void PutByte(std::uint8_t b) {
    win_[wpos_++] = b;
    if (wpos_ == kWindow) {
      host_.FlushOutput(win_, kWindow);
      wpos_ = 0;
    }
  }
  void CopyMatch(std::uint32_t start, std::uint32_t length);

  int StoredBlock();
  int FixedBlock();
  int DynamicBlock();
  // Decodes the block's symbols; the fast tables in fastSet are built from the code
  // lengths unless fastReady says they already hold this code.
  int DecodeCodes(const CodeTables& t, const CodeLengths& litCode, const CodeLengths& distCode,
                  std::uint32_t* fastSet, bool& fastReady);
  // Slow step: one symbol by the exact rules. 0 go on, 1 bad data, 2 end of block.
  int SlowSymbol(const CodeTables& t);
  // Fast loop; returns -1 at a boundary (input, window, pump), else the block result.
  template <bool kD64>
  int FastSymbols(const CodeTables& t, std::uint64_t& sym);
  template <bool kD64>
  int FastSymbolsBmi2(const CodeTables& t, std::uint64_t& sym);
  template <bool kD64, bool kBmi2>
  int FastSymbolsBody(const CodeTables& t, std::uint64_t& sym);
  static int ShadowCount(const Checkpoint& ck, std::uint64_t symbols, const CodeTables& t) noexcept;

  InflateState& st_;
  InflateHost& host_;
  EntryInputCursor& cur_;
  const int d64_;
  bool bmi2_ = false;
  std::uint8_t* const win_;
  std::uint32_t wpos_ = 0;
  std::uint64_t bb_ = 0;
  int bc_ = 0;
  int sh_ = 0;
};

bool Decoder::NeedBits(int n) {
  while (sh_ < n) {
    if (sh_ < bc_) {  // the byte-at-a-time reader would take a byte already held here
      sh_ += 8;
      continue;
    }
    int c;
    if (cur_.count > 0) {
      c = *cur_.next++;
      --cur_.count;
    } else {
      c = host_.ReadEntryByte();
    }
    if (c < 0 || bc_ < 0) {
      // The end of the data: missing high bits read as zero while the count is not
      // negative; a step that already ran past the end fails.
      return bc_ >= 0;
    }
    bb_ |= static_cast<std::uint64_t>(c) << bc_;
    bc_ += 8;
    sh_ += 8;
  }
  return true;
}

void Decoder::CopyMatch(std::uint32_t start, std::uint32_t length) {
  while (length != 0) {
    std::uint32_t chunk = kWindow - std::max(start, wpos_);
    if (chunk > length) chunk = length;
    std::uint8_t* d = win_ + wpos_;
    const std::uint8_t* s = win_ + start;
    if (start > wpos_ || wpos_ - start >= chunk) {
      std::memmove(d, s, chunk);  // a forward copy cannot overlap itself here
    } else {
      for (std::uint32_t i = 0; i < chunk; ++i) d[i] = s[i];
    }
    wpos_ += chunk;
    start += chunk;
    length -= chunk;
    if (wpos_ == kWindow) {
      host_.FlushOutput(win_, kWindow);
      wpos_ = 0;
    }
    start &= kWindow - 1;
  }
}

int Decoder::StoredBlock() {
  DumpBits(sh_ & 7);
  if (!NeedBits(16)) return kInflateCorrupt;
  const std::uint32_t len = Peek(16);
  DumpBits(16);
  if (!NeedBits(16)) return kInflateCorrupt;
  if ((~Peek(16) & 0xFFFFu) != len) return kInflateCorrupt;
  DumpBits(16);
  std::uint32_t left = len;
  while (left != 0) {
    if (bc_ == 0 && sh_ == 0 && cur_.count > 0) {
      // Nothing held: whole runs straight from the input buffer. The bit buffer may
      // still carry bits of these bytes above its count; they must not be reused.
      bb_ = 0;
      std::uint32_t n = std::min<std::uint32_t>(left, kWindow - wpos_);
      if (static_cast<std::int64_t>(n) > cur_.count) n = static_cast<std::uint32_t>(cur_.count);
      std::memcpy(win_ + wpos_, cur_.next, n);
      cur_.next += n;
      cur_.count -= n;
      left -= n;
      wpos_ += n;
      if (wpos_ == kWindow) {
        host_.FlushOutput(win_, kWindow);
        wpos_ = 0;
      }
      continue;
    }
    if (!NeedBits(8)) return kInflateCorrupt;
    PutByte(static_cast<std::uint8_t>(bb_));
    DumpBits(8);
    --left;
  }
  StoreBlockState();
  return kInflateOk;
}

int Decoder::FixedBlock() {
  std::uint8_t lengths[288];
  std::memset(lengths, 8, 144);
  std::memset(lengths + 144, 9, 112);
  std::memset(lengths + 256, 7, 24);
  std::memset(lengths + 280, 8, 8);
  std::uint8_t distLengths[32];
  std::memset(distLengths, 5, 32);
  if (st_.fixedLiteral[d64_].Empty()) {
    st_.fixedFastReady[d64_] = false;
    int w = 7;
    int r = BuildHuffmanTable(lengths, 288, 257, kLengthBase[d64_], kLengthExtra[d64_], st_.fixedLiteral[d64_], w);
    if (r != 0) {
      FreeHuffmanTable(st_.fixedLiteral[d64_]);
      return r;
    }
    st_.fixedLiteralWidth[d64_] = w;
    int wd = 5;
    r = BuildHuffmanTable(distLengths, 32, 0, kDistanceBase, kDistanceExtra[d64_], st_.fixedDistance[d64_], wd);
    if (r > 1) {
      FreeHuffmanTable(st_.fixedLiteral[d64_]);
      FreeHuffmanTable(st_.fixedDistance[d64_]);
      return r;
    }
    st_.fixedDistanceWidth[d64_] = wd;
  }
  const CodeTables t{st_.fixedLiteral[d64_].slots.data(), st_.fixedDistance[d64_].slots.data(),
                     st_.fixedLiteralWidth[d64_], st_.fixedDistanceWidth[d64_], nullptr, nullptr};
  const CodeLengths litCode{lengths, 288, 257, kLengthBase[d64_], kLengthExtra[d64_]};
  const CodeLengths distCode{distLengths, 32, 0, kDistanceBase, kDistanceExtra[d64_]};
  return DecodeCodes(t, litCode, distCode, st_.FastTableStorage() + kFixedFastSet[d64_] * kFastSetSize,
                     st_.fixedFastReady[d64_]);
}

int Decoder::DynamicBlock() {
  if (!NeedBits(5)) return kInflateCorrupt;
  const unsigned nl = 257 + Peek(5);
  DumpBits(5);
  if (!NeedBits(5)) return kInflateCorrupt;
  const unsigned nd = 1 + Peek(5);
  DumpBits(5);
  if (!NeedBits(4)) return kInflateCorrupt;
  const unsigned nb = 4 + Peek(4);
  DumpBits(4);
  if (nl > 288 || nd > 32) return kInflateCorrupt;

  std::uint8_t lengths[288 + 32] = {};
  for (unsigned j = 0; j < nb; ++j) {
    if (!NeedBits(3)) return kInflateCorrupt;
    lengths[kCodeLengthOrder[j]] = static_cast<std::uint8_t>(Peek(3));
    DumpBits(3);
  }
  HuffmanTableSet cl;
  int bl = 7;
  int r = BuildHuffmanTable(lengths, 19, 19, nullptr, nullptr, cl, bl);
  if (r == 0 && bl == 0) r = kInflateCorrupt;
  if (r != 0) {
    FreeHuffmanTable(cl);
    return r;
  }

  const unsigned total = nl + nd;
  unsigned i = 0;
  std::uint8_t previous = 0;
  while (i < total) {
    if (!NeedBits(bl)) return kInflateCorrupt;
    const HuffmanEntry e = cl.slots[Peek(bl)];
    DumpBits(e.bits);
    const unsigned v = e.value;
    if (v < 16) {
      lengths[i++] = previous = static_cast<std::uint8_t>(v);
      continue;
    }
    unsigned repeat;
    std::uint8_t fill;
    if (v == 16) {
      if (!NeedBits(2)) return kInflateCorrupt;
      repeat = 3 + Peek(2);
      DumpBits(2);
      fill = previous;
    } else if (v == 17) {
      if (!NeedBits(3)) return kInflateCorrupt;
      repeat = 3 + Peek(3);
      DumpBits(3);
      fill = previous = 0;
    } else {
      if (!NeedBits(7)) return kInflateCorrupt;
      repeat = 11 + Peek(7);
      DumpBits(7);
      fill = previous = 0;
    }
    if (i + repeat > total) return kInflateCorrupt;
    std::memset(lengths + i, fill, repeat);
    i += repeat;
  }
  FreeHuffmanTable(cl);
  StoreBlockState();

  HuffmanTableSet lit, dist;
  int wl = 9;
  r = BuildHuffmanTable(lengths, nl, 257, kLengthBase[d64_], kLengthExtra[d64_], lit, wl);
  if (r == 0 && wl == 0) r = kInflateCorrupt;
  if (r != 0) return r;  // the builder left nothing allocated on 2 and 3; lit is freed with the set
  int wd = 6;
  r = BuildHuffmanTable(lengths + nl, nd, 0, kDistanceBase, kDistanceExtra[d64_], dist, wd);
  if (r == 1) r = 0;
  if (r == 0 && wd == 0 && nl > 257) r = kInflateCorrupt;
  if (r != 0) return r;
  bool fastReady = false;
  const CodeTables t{lit.slots.data(), dist.slots.data(), wl, wd, nullptr, nullptr};
  const CodeLengths litCode{lengths, nl, 257, kLengthBase[d64_], kLengthExtra[d64_]};
  const CodeLengths distCode{lengths + nl, nd, 0, kDistanceBase, kDistanceExtra[d64_]};
  return DecodeCodes(t, litCode, distCode, st_.FastTableStorage() + kDynamicFastSet * kFastSetSize, fastReady);
}

int Decoder::SlowSymbol(const CodeTables& t) {
  const HuffmanEntry* const lit = t.lit;
  const HuffmanEntry* const dist = t.dist;
  if (!NeedBits(t.litWidth)) return 1;
  HuffmanEntry e = lit[Peek(t.litWidth)];
  for (;;) {
    DumpBits(e.bits);
    if (e.op == kHuffmanLiteral) {
      PutByte(static_cast<std::uint8_t>(e.value));
      return 0;
    }
    if (e.op < kHuffmanEndOfBlock) break;
    if (e.op == kHuffmanEndOfBlock) return 2;
    if (e.op == kHuffmanInvalid) return 1;
    const int j = e.op - 32;
    if (!NeedBits(j)) return 1;
    e = lit[e.value + Peek(j)];
  }
  if (!NeedBits(e.op)) return 1;
  const std::uint32_t length = e.value + Peek(e.op);
  DumpBits(e.op);

  if (!NeedBits(t.distWidth)) return 1;
  e = dist[Peek(t.distWidth)];
  for (;;) {
    DumpBits(e.bits);
    if (e.op < 32) break;
    if (e.op == kHuffmanInvalid) return 1;
    const int j = e.op - 32;
    if (!NeedBits(j)) return 1;
    e = dist[e.value + Peek(j)];
  }
  if (!NeedBits(e.op)) return 1;
  const std::uint32_t start = (wpos_ - e.value - Peek(e.op)) & (kWindow - 1);
  DumpBits(e.op);
  CopyMatch(start, length);
  return 0;
}

// Replays `symbols` symbols from a checkpoint with the exact rules' look-ahead, on the
// bits the fast loop had, and returns the look-ahead count after them.
int Decoder::ShadowCount(const Checkpoint& ck, std::uint64_t symbols, const CodeTables& t) noexcept {
  const std::uint8_t* in = ck.in;
  std::uint64_t bb = ck.bb;
  unsigned bc = ck.bc;
  // From an inexact checkpoint the look-ahead of earlier steps is covered by the later
  // ones: at least 29 symbols follow it, and no step looks further than 16 bits ahead.
  int sh = ck.exact ? ck.sh : static_cast<int>(bc & 7);
  auto refill = [&] {
    if (bc < 56) {
      bb |= LoadLe64(in) << bc;
      in += (63 - bc) >> 3;
      bc |= 56;
    }
  };
  auto need = [&](int n) {
    if (sh < n) sh += (n - sh + 7) & ~7;
  };
  auto dump = [&](int n) {
    bb >>= n;
    bc -= n;
    sh -= n;
  };
  const HuffmanEntry* const lit = t.lit;
  const HuffmanEntry* const dist = t.dist;
  const std::uint64_t lmask = (1u << t.litWidth) - 1, dmask = (1u << t.distWidth) - 1;
  for (std::uint64_t k = 0; k < symbols; ++k) {
    refill();
    need(t.litWidth);
    HuffmanEntry e = lit[bb & lmask];
    for (;;) {
      dump(e.bits);
      if (e.op == kHuffmanLiteral) break;
      if (e.op < kHuffmanEndOfBlock) {
        need(e.op);
        dump(e.op);
        refill();
        need(t.distWidth);
        e = dist[bb & dmask];
        for (;;) {
          dump(e.bits);
          if (e.op < 32) break;
          if (e.op == kHuffmanInvalid) return sh;
          need(e.op - 32);
          e = dist[e.value + (bb & ((1u << (e.op - 32)) - 1))];
        }
        need(e.op);
        dump(e.op);
        break;
      }
      if (e.op == kHuffmanEndOfBlock || e.op == kHuffmanInvalid) return sh;
      need(e.op - 32);
      e = lit[e.value + (bb & ((1u << (e.op - 32)) - 1))];
    }
  }
  return sh;
}

// The fast loop. It runs while the input buffer holds at least 8 bytes for every symbol
// it may still decode (no symbol takes more than 60 bits) plus a word of read-ahead, and
// the window has room for three more symbols; it stops before the message-pump point.
// The low byte of bc counts the bits held in bb, 0..63 (the bits above it are the
// input's next bits or 0); its higher bits are left over from subtracting whole table
// entries and mean nothing.
// The extra bits that follow an entry's code in `bits` (the buffer before the entry's
// bits were taken): the low byte of the entry is where they end, bits 8-12 where they
// start. GCC keeps the bit-field instruction for the BMI2 loop, into which the loop
// body is inlined; other compilers get the plain form, which they may turn into it.
#if defined(__clang__)
#define EXTRA_BITS(entry, bits) \
  static_cast<std::uint32_t>(((bits) & ((1ull << ((entry) & 63)) - 1)) >> (((entry) >> 8) & 63))
#else
#define EXTRA_BITS(entry, bits)                                                               \
  static_cast<std::uint32_t>((kBmi2 ? __builtin_ia32_bzhi_di((bits), (entry))                 \
                                    : (bits) & ((1ull << ((entry) & 63)) - 1)) >> (((entry) >> 8) & 63))
#endif

template <bool kD64, bool kBmi2>
[[gnu::always_inline]] inline int Decoder::FastSymbolsBody(const CodeTables& t, std::uint64_t& symRef) {
  const std::uint8_t* in = cur_.next;
  const std::uint8_t* const inEnd = cur_.next + cur_.count;
  std::uint64_t bb = bb_;
  std::uint32_t bc = static_cast<std::uint32_t>(bc_);
  std::uint8_t* const win = win_;
  std::uint8_t* out = win + wpos_;  // the write position
  const std::uint32_t* const lit = t.fastLit;  // the distance entries follow
  constexpr std::uint64_t kLitMask = kFastLiteralSize - 1, kDistMask = kFastDistanceSize - 1;
  std::uint8_t* const outLimit = win + (kWindow - 262);  // room for three literals, or two and a match
  std::uint64_t sym = symRef;
  const std::uint64_t pumpLast = sym | 0xFFFFu;  // the pump comes before symbol pumpLast + 1
  Checkpoint older{in, bb, bc, sym, true, sh_};
  Checkpoint newer = older;
  // The loop starts an iteration (up to three symbols) while sym <= lim; lim also keeps
  // out at or below outLimit then, as no symbol here writes more than 258 bytes.
  std::uint64_t lim = 0;
  int result = -1;
  std::uint32_t e;

  auto refill = [&] {
    bb |= LoadLe64(in) << (bc & 63);
    in += 7 - ((bc >> 3) & 7);
    bc |= 56;
  };
  auto setLimit = [&]() -> bool {
    const std::int64_t bytes = inEnd - in - 16;
    const std::ptrdiff_t room = outLimit - out;
    if (bytes < 8 * 3 || room < 0) return false;
    std::uint64_t allowed = std::min<std::uint64_t>(pumpLast - sym, static_cast<std::uint64_t>(bytes) / 8);
    if (allowed > 32) allowed = 32;
    allowed = std::min<std::uint64_t>(allowed, static_cast<std::uint64_t>(room) / 258 + 3);
    if (allowed < 3) return false;
    lim = sym + allowed - 3;
    return true;
  };
  if (!setLimit()) goto done;
  refill();
  e = lit[bb & kLitMask];

  // Each pass starts with at least 56 bits held and the entry of the next code in e.
  for (;;) {
    if (sym > lim) [[unlikely]] {
      if (sym - newer.sym >= 29) {
        older = newer;
        newer = Checkpoint{in, bb, bc & 0xFF, sym, false, 0};
      }
      if (!setLimit()) break;
    }
    if (static_cast<std::int32_t>(e) < 0) {
      // No code is longer than 15 bits: three literals can follow one another. A
      // length code after them is reached with the buffer refilled.
      bb >>= e & 63;
      bc -= e;
      *out++ = static_cast<std::uint8_t>(e >> 8);
      ++sym;
      e = lit[bb & kLitMask];
      if (static_cast<std::int32_t>(e) < 0) {
        bb >>= e & 63;
        bc -= e;
        *out++ = static_cast<std::uint8_t>(e >> 8);
        ++sym;
        e = lit[bb & kLitMask];
        if (static_cast<std::int32_t>(e) < 0) {
          bb >>= e & 63;
          bc -= e;
          *out++ = static_cast<std::uint8_t>(e >> 8);
          ++sym;
          refill();
          e = lit[bb & kLitMask];
          continue;
        }
      }
      refill();
    }
    if (e & kFastSpecial) [[unlikely]] {
      if ((e & 0x30000u) != kFastLong) {
        bb >>= e & 63;
        bc -= e;
        ++sym;
        result = (e & 0x30000u) == kFastEnd ? kInflateOk : kInflateCorrupt;
        goto done;
      }
      // A code longer than the fast lookup: walk the multi-level tables.
      HuffmanEntry h = t.lit[bb & ((1u << t.litWidth) - 1)];
      while (IsLink(h)) {
        bb >>= h.bits;
        bc -= h.bits;
        h = t.lit[h.value + (bb & ((1u << (h.op - 32)) - 1))];
      }
      bb >>= h.bits;
      bc -= h.bits;
      refill();
      if (h.op == kHuffmanLiteral) {
        *out++ = static_cast<std::uint8_t>(h.value);
        ++sym;
        e = lit[bb & kLitMask];
        continue;
      }
      if (h.op == kHuffmanEndOfBlock || h.op > 16) {
        ++sym;
        result = h.op == kHuffmanEndOfBlock ? kInflateOk : kInflateCorrupt;
        goto done;
      }
      e = FastEntry(h, 0, false);  // its code bits are taken already
    }
    {
      // A length, then its distance: at least 56 bits are held, and a Deflate length
      // takes at most 20 of them and a distance 28; Deflate64 refills between.
      std::uint64_t bits = bb;
      bb >>= e & 63;
      bc -= e;
      const std::uint32_t length = (e >> 16) + EXTRA_BITS(e, bits);
      ++sym;
      if constexpr (kD64) refill();
      std::uint32_t de = lit[kFastLiteralSize + (bb & kDistMask)];
      if (de & kFastDistanceSpecial) [[unlikely]] {
        if ((de & 0x30000u) != kFastLong) {
          bb >>= de & 63;
          bc -= de;
          result = kInflateCorrupt;
          goto done;
        }
        HuffmanEntry h = t.dist[bb & ((1u << t.distWidth) - 1)];
        while (IsLink(h)) {
          bb >>= h.bits;
          bc -= h.bits;
          h = t.dist[h.value + (bb & ((1u << (h.op - 32)) - 1))];
        }
        bb >>= h.bits;
        bc -= h.bits;
        if (h.op > 16) {
          result = kInflateCorrupt;
          goto done;
        }
        de = FastEntry(h, 0, true);
      }
      bits = bb;
      bb >>= de & 63;
      bc -= de;
      const std::uint32_t distance = (de >> 16) + EXTRA_BITS(de, bits);
      refill();
      e = lit[bb & kLitMask];
      if (kD64 && length > 258) [[unlikely]] {
        wpos_ = static_cast<std::uint32_t>(out - win);
        CopyMatch((wpos_ - distance) & (kWindow - 1), length);
        out = win + wpos_;
        lim = 0;  // a long match: out is checked afresh
        continue;
      }
      const std::uint32_t wpos = static_cast<std::uint32_t>(out - win);
      if (distance <= wpos) [[likely]] {
        CopyWords(out, out - distance, distance, length);
        out += length;
      } else {
        // The source lies in the window's older part, ahead of the write position.
        const std::uint32_t start = wpos + kWindow - distance;
        if (start + length <= kWindow && kWindow - distance >= length) {
          CopyWords(out, win + start, 0, length);
          out += length;
        } else {
          wpos_ = wpos;
          CopyMatch(start & (kWindow - 1), length);
          out = win + wpos_;
          lim = 0;
        }
      }
    }
  }

done:
  sh_ = ShadowCount(older, sym - older.sym, t);
  cur_.count -= in - cur_.next;
  cur_.next = in;
  bb_ = bb;
  bc_ = static_cast<int>(bc & 0xFF);
  wpos_ = static_cast<std::uint32_t>(out - win);
  symRef = sym;
  return result;
}

#undef EXTRA_BITS

template <bool kD64>
int Decoder::FastSymbols(const CodeTables& t, std::uint64_t& sym) {
  return FastSymbolsBody<kD64, false>(t, sym);
}

// The same loop where the processor has the BMI2 shifts and bit-field extraction.
template <bool kD64>
__attribute__((target("bmi,bmi2"))) int Decoder::FastSymbolsBmi2(const CodeTables& t, std::uint64_t& sym) {
  return FastSymbolsBody<kD64, true>(t, sym);
}

bool HasBmi2() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_BMI) && (b & bit_BMI2);
}

int Decoder::DecodeCodes(const CodeTables& tables, const CodeLengths& litCode, const CodeLengths& distCode,
                         std::uint32_t* fastSet, bool& fastReady) {
  CodeTables t = tables;
  t.fastLit = fastSet;
  t.fastDist = fastSet + kFastLiteralSize;
  std::uint64_t sym = 0;
  for (;;) {
    if (cur_.count >= 64 && wpos_ <= kWindow - 262 && bc_ >= 0) {
      if (!fastReady) {
        BuildFastTable(litCode, kFastLiteralBits, false, fastSet);
        BuildFastTable(distCode, kFastDistanceBits, true, fastSet + kFastLiteralSize);
        fastReady = true;
      }
      const int r = bmi2_ ? (d64_ ? FastSymbolsBmi2<true>(t, sym) : FastSymbolsBmi2<false>(t, sym))
                          : (d64_ ? FastSymbols<true>(t, sym) : FastSymbols<false>(t, sym));
      if (r == kInflateOk) {
        StoreBlockState();
        return kInflateOk;
      }
      if (r > 0) return r;
    }
    if (static_cast<std::uint16_t>(++sym) == 0) {
      host_.PumpMessages();
      if (host_.CancelRequested()) {
        StoreBlockState();
        return kInflateOk;
      }
    }
    const int r = SlowSymbol(t);
    if (r == 2) {
      StoreBlockState();
      return kInflateOk;
    }
    if (r != 0) return r;
  }
}

int Decoder::Run() {
  int result = kInflateOk;
  for (;;) {
    if (!NeedBits(1)) {
      result = kInflateCorrupt;
      break;
    }
    const bool last = Peek(1) != 0;
    DumpBits(1);
    if (!NeedBits(2)) {
      result = kInflateCorrupt;
      break;
    }
    const std::uint32_t type = Peek(2);
    DumpBits(2);
    StoreBlockState();
    if (type == 0)
      result = StoredBlock();
    else if (type == 1)
      result = FixedBlock();
    else if (type == 2)
      result = DynamicBlock();
    else
      result = kInflateBadBlock;
    if (result != kInflateOk) break;
    if (host_.CancelRequested()) {
      result = kInflateCorrupt;
      break;
    }
    host_.ReportProgress();
    if (last) break;
  }
  // Give back the bytes taken ahead of a byte-at-a-time reader; they are all in the
  // reader's current buffer, which is only refilled when both readers need a byte.
  const int ahead = (bc_ - sh_) / 8;
  if (ahead > 0) {
    cur_.next -= ahead;
    cur_.count += ahead;
  }
  if (result == kInflateOk) host_.FlushOutput(win_, wpos_);
  return result;
}

}  // namespace

InflateState::InflateState()
    : window_(new std::uint8_t[kInflateWindowSize + 64]()), fast_(new std::uint32_t[3 * kFastSetSize]) {}

void InflateState::ResetForRun() noexcept {
  std::memset(window_.get(), 0, kInflateWindowSize + 64);
  windowPos = 0;
  bitBuffer = 0;
  bitCount = 0;
  ReleaseFixedTables(*this);
}

void ReleaseFixedTables(InflateState& state) noexcept {
  for (int m = 0; m < 2; ++m) {
    FreeHuffmanTable(state.fixedLiteral[m]);
    FreeHuffmanTable(state.fixedDistance[m]);
    state.fixedLiteralWidth[m] = 0;
    state.fixedDistanceWidth[m] = 0;
    state.fixedFastReady[m] = false;
  }
}

int Inflate(InflateState& state, InflateHost& host, bool deflate64) {
  state.windowPos = 0;
  state.bitBuffer = 0;
  state.bitCount = 0;
  Decoder decoder(state, host, deflate64);
  return decoder.Run();
}

}  // namespace tobrix
