// inflate.cpp - the Deflate/Deflate64 decoder: exact byte-at-a-time rules at the edges,
// a word-wide fast loop in the middle of the input buffer and the window.
#include "codec/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  int bc;
  std::uint32_t sym;
  bool exact;  // sh below is the true look-ahead of a byte-at-a-time reader
  int sh;
};

// Two bit counts are kept. bc counts the bits really held in bb, which the fast loop
// tops up eight bytes at a time. sh counts the bits a reader that fetches one byte at a
// time, only when a step needs more bits than it holds, would hold at this point: the
// difference (always whole bytes) is given back to the cursor when Inflate returns, so
// the reader's position afterwards is the same as with such a reader. Bytes fetched
// from the reader (ReadEntryByte) are always fetched exactly when that reader would.
class Decoder {
 public:
  Decoder(InflateState& state, InflateHost& host, bool deflate64)
      : st_(state), host_(host), cur_(host.EntryInput()), d64_(deflate64 ? 1 : 0), win_(state.Window()) {}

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
  int DecodeCodes(const HuffmanTableSet& lit, const HuffmanTableSet& dist, int litWidth, int distWidth);
  // Slow step: one symbol by the exact rules. 0 go on, 1 bad data, 2 end of block.
  int SlowSymbol(const HuffmanEntry* lit, const HuffmanEntry* dist, int litWidth, int distWidth);
  // Fast loop; returns -1 at a boundary (input, window, pump), else the block result.
  template <bool kD64>
  int FastSymbols(const HuffmanEntry* lit, const HuffmanEntry* dist, int litWidth, int distWidth,
                  std::uint32_t& sym);
  static int ShadowCount(const Checkpoint& ck, std::uint32_t symbols, const HuffmanEntry* lit,
                         const HuffmanEntry* dist, int litWidth, int distWidth) noexcept;

  InflateState& st_;
  InflateHost& host_;
  EntryInputCursor& cur_;
  const int d64_;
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
  if (st_.fixedLiteral[d64_].Empty()) {
    std::uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    int w = 7;
    int r = BuildHuffmanTable(lengths, 288, 257, kLengthBase[d64_], kLengthExtra[d64_], st_.fixedLiteral[d64_], w);
    if (r != 0) {
      FreeHuffmanTable(st_.fixedLiteral[d64_]);
      return r;
    }
    st_.fixedLiteralWidth[d64_] = w;
    std::memset(lengths, 5, 32);
    int wd = 5;
    r = BuildHuffmanTable(lengths, 32, 0, kDistanceBase, kDistanceExtra[d64_], st_.fixedDistance[d64_], wd);
    if (r > 1) {
      FreeHuffmanTable(st_.fixedLiteral[d64_]);
      FreeHuffmanTable(st_.fixedDistance[d64_]);
      return r;
    }
    st_.fixedDistanceWidth[d64_] = wd;
  }
  return DecodeCodes(st_.fixedLiteral[d64_], st_.fixedDistance[d64_], st_.fixedLiteralWidth[d64_],
                     st_.fixedDistanceWidth[d64_]);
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
  return DecodeCodes(lit, dist, wl, wd);
}

int Decoder::SlowSymbol(const HuffmanEntry* lit, const HuffmanEntry* dist, int litWidth, int distWidth) {
  if (!NeedBits(litWidth)) return 1;
  const HuffmanEntry* table = lit;
  HuffmanEntry e = table[Peek(litWidth)];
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

  if (!NeedBits(distWidth)) return 1;
  e = dist[Peek(distWidth)];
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

int Decoder::ShadowCount(const Checkpoint& ck, std::uint32_t symbols, const HuffmanEntry* lit,
                         const HuffmanEntry* dist, int litWidth, int distWidth) noexcept {
  const std::uint8_t* in = ck.in;
  std::uint64_t bb = ck.bb;
  int bc = ck.bc;
  // From an inexact checkpoint the look-ahead of earlier steps is covered by the later
  // ones: at least 32 symbols follow it, and no step looks further than 16 bits ahead.
  int sh = ck.exact ? ck.sh : (bc & 7);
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
  const std::uint64_t lmask = (1u << litWidth) - 1, dmask = (1u << distWidth) - 1;
  for (std::uint32_t k = 0; k < symbols; ++k) {
    refill();
    need(litWidth);
    HuffmanEntry e = lit[bb & lmask];
    for (;;) {
      dump(e.bits);
      if (e.op == kHuffmanLiteral) break;
      if (e.op < kHuffmanEndOfBlock) {
        need(e.op);
        dump(e.op);
        if (bc < 32) refill();
        need(distWidth);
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

template <bool kD64>
int Decoder::FastSymbols(const HuffmanEntry* lit, const HuffmanEntry* dist, int litWidth, int distWidth,
                         std::uint32_t& sym) {
  const std::uint8_t* in = cur_.next;
  const std::uint8_t* const inLimit = cur_.next + cur_.count - 16;
  std::uint64_t bb = bb_;
  int bc = bc_;
  std::uint32_t wpos = wpos_;
  std::uint8_t* const win = win_;
  const std::uint64_t lmask = (1u << litWidth) - 1, dmask = (1u << distWidth) - 1;
  Checkpoint older{in, bb, bc, sym, true, sh_};
  Checkpoint newer = older;
  int result = -1;

  for (;;) {
    // Symbols until the next message-pump point are decoded here; the pump itself runs
    // in the exact step.
    std::uint32_t n = 0xFFFFu - (sym & 0xFFFFu);
    if (n > 32) n = 32;
    if (n == 0) goto boundary;
    do {
      if (in > inLimit || wpos > kWindow - 259) goto boundary;
      ++sym;
      if (bc < 56) {
        bb |= LoadLe64(in) << bc;
        in += (63 - bc) >> 3;
        bc |= 56;
      }
      HuffmanEntry e = lit[bb & lmask];
      while (e.op > kHuffmanLiteral) {
        if (e.op == kHuffmanInvalid) {
          result = kInflateCorrupt;
          goto done;
        }
        bb >>= e.bits;
        bc -= e.bits;
        e = lit[e.value + (bb & ((1u << (e.op - 32)) - 1))];
      }
      bb >>= e.bits;
      bc -= e.bits;
      if (e.op == kHuffmanLiteral) {
        win[wpos++] = static_cast<std::uint8_t>(e.value);
        continue;
      }
      if (e.op == kHuffmanEndOfBlock) {
        result = kInflateOk;
        goto done;
      }
      std::uint32_t length = e.value + (static_cast<std::uint32_t>(bb) & ((1u << e.op) - 1));
      bb >>= e.op;
      bc -= e.op;
      if (kD64 && bc < 32) {
        bb |= LoadLe64(in) << bc;
        in += (63 - bc) >> 3;
        bc |= 56;
      }
      e = dist[bb & dmask];
      while (e.op >= 32) {
        if (e.op == kHuffmanInvalid) {
          result = kInflateCorrupt;
          goto done;
        }
        bb >>= e.bits;
        bc -= e.bits;
        e = dist[e.value + (bb & ((1u << (e.op - 32)) - 1))];
      }
      bb >>= e.bits;
      bc -= e.bits;
      const std::uint32_t distance = e.value + (static_cast<std::uint32_t>(bb) & ((1u << e.op) - 1));
      bb >>= e.op;
      bc -= e.op;
      if (distance <= wpos && (!kD64 || length <= 258)) {
        std::uint8_t* d = win + wpos;
        const std::uint8_t* s = d - distance;
        wpos += length;
        if (distance >= 8) {
          // Eight bytes at a time; the last word ends exactly at the match end.
          std::uint8_t* const end = d + length;
          if (length >= 8) {
            while (d + 8 < end) {
              std::memcpy(d, s, 8);
              d += 8;
              s += 8;
            }
            std::memcpy(end - 8, s - (d - (end - 8)), 8);
          } else {
            std::uint8_t t[8];
            std::memcpy(t, s, 8);
            std::memcpy(d, t, length);
          }
        } else if (distance == 1) {
          std::memset(d, *s, length);
        } else {
          for (std::uint32_t i = 0; i < length; ++i) d[i] = s[i];
        }
      } else {
        wpos_ = wpos;
        CopyMatch((wpos - distance) & (kWindow - 1), length);
        wpos = wpos_;
      }
    } while (--n);
    older = newer;
    newer = Checkpoint{in, bb, bc, sym, false, 0};
  }

boundary:
done:
  sh_ = ShadowCount(older, sym - older.sym, lit, dist, litWidth, distWidth);
  cur_.count -= in - cur_.next;
  cur_.next = in;
  bb_ = bb;
  bc_ = bc;
  wpos_ = wpos;
  return result;
}

int Decoder::DecodeCodes(const HuffmanTableSet& litSet, const HuffmanTableSet& distSet, int litWidth,
                         int distWidth) {
  const HuffmanEntry* lit = litSet.slots.data();
  const HuffmanEntry* dist = distSet.slots.data();
  std::uint32_t sym = 0;
  for (;;) {
    if (cur_.count >= 32 && wpos_ <= kWindow - 259 && bc_ >= 0) {
      const int r = d64_ ? FastSymbols<true>(lit, dist, litWidth, distWidth, sym)
                         : FastSymbols<false>(lit, dist, litWidth, distWidth, sym);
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
    const int r = SlowSymbol(lit, dist, litWidth, distWidth);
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

InflateState::InflateState() : window_(new std::uint8_t[kInflateWindowSize + 64]()) {}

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
