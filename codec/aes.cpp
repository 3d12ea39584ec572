// aes.cpp - AES key expansion, the table-driven encryption path and the dispatch to the
// hardware path.
#include "codec/aes.h"

#include <array>
#include <cstring>

#include "codec/aes_internal.h"

#if defined(TOBRIX_AES_X86)
#include <cpuid.h>
#endif

namespace tobrix {
namespace {

// Read directly by the key expansion and the last round; the rounds before that use it through
// kTables.
constexpr std::uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

// Each entry is Double of the one before, which is why 0x80 is followed by 0x1b. Key expansion
// reads index i / nk - 1: a 128-bit key goes up to i = 40 and uses all ten, a 256-bit key stops at
// i = 56 with index 6.
constexpr std::uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Multiplies by 2 in the AES field: when the shift pushes out the top bit, 0x1b is XORed in to
// reduce the result. 0x40 gives 0x80, and 0x80 gives 0x1b.
constexpr std::uint8_t Double(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// The round tables as 32-bit words whose bytes, lowest first, are the memory order:
// T0[x] = (2s, s, s, 3s), and T1..T3 the same word rotated by one byte each.
struct RoundTables {
  std::uint32_t t[4][256];
};

// Each entry joins SubBytes and MixColumns for one byte. For x = 0, s is 0x63, s2 is 0xc6 and s3
// is 0xa5, so the word in t[0] is 0xa56363c6 and the one in t[1] is 0x6363c6a5.
constexpr RoundTables MakeRoundTables() {
  RoundTables r{};
  for (int x = 0; x < 256; ++x) {
    const std::uint32_t s = kSbox[x];
    const std::uint32_t s2 = Double(kSbox[x]);
    const std::uint32_t s3 = s2 ^ s;
    const std::uint32_t w = s2 | (s << 8) | (s << 16) | (s3 << 24);
    r.t[0][x] = w;
    r.t[1][x] = (w << 8) | (w >> 24);
    r.t[2][x] = (w << 16) | (w >> 16);
    r.t[3][x] = (w << 24) | (w >> 8);
  }
  return r;
}
// Built at compile time; four tables of 256 words take 4,096 bytes.
constexpr RoundTables kTables = MakeRoundTables();

// Assembles the word from single bytes, so the result does not depend on the host's byte order or
// on the alignment of p. The tables rely on this lowest-byte-first layout, and Store32 is its
// inverse.
inline std::uint32_t Load32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void Store32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Byte n of w, with n from 0 (lowest) to 3: B(0x11223344, 1) is 0x33.
inline std::uint32_t B(std::uint32_t w, int n) noexcept { return (w >> (8 * n)) & 0xFFu; }

// The whole input block is loaded before anything is stored, so in and out may be the same buffer.
// The cipher must have a key; the callers check rounds for that.
void TableEncryptBlock(const AesCipher& cipher, const std::uint8_t* in, std::uint8_t* out) noexcept {
  const std::uint8_t* rk = cipher.roundKeys;
  std::uint32_t s0 = Load32(in) ^ Load32(rk);
  std::uint32_t s1 = Load32(in + 4) ^ Load32(rk + 4);
  std::uint32_t s2 = Load32(in + 8) ^ Load32(rk + 8);
  std::uint32_t s3 = Load32(in + 12) ^ Load32(rk + 12);
  const auto& T = kTables.t;
  // Runs rounds - 1 times, 9 for a 128-bit key; the last round differs and follows the loop.
  for (int round = 1; round < cipher.rounds; ++round) {
    rk += 16;
    // Column j takes row r from column j + r: ShiftRows folded into the lookups.
    const std::uint32_t t0 = T[0][B(s0, 0)] ^ T[1][B(s1, 1)] ^ T[2][B(s2, 2)] ^ T[3][B(s3, 3)] ^ Load32(rk);
    const std::uint32_t t1 = T[0][B(s1, 0)] ^ T[1][B(s2, 1)] ^ T[2][B(s3, 2)] ^ T[3][B(s0, 3)] ^ Load32(rk + 4);
    const std::uint32_t t2 = T[0][B(s2, 0)] ^ T[1][B(s3, 1)] ^ T[2][B(s0, 2)] ^ T[3][B(s1, 3)] ^ Load32(rk + 8);
    const std::uint32_t t3 = T[0][B(s3, 0)] ^ T[1][B(s0, 1)] ^ T[2][B(s1, 2)] ^ T[3][B(s2, 3)] ^ Load32(rk + 12);
    // The state changes only after all four new columns exist, because each of them draws on all
    // four old ones.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 16;
  // The last round has no MixColumns, so it takes bare S-box bytes instead of the round tables.
  // The rotated arguments in the calls below perform ShiftRows.
  auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return static_cast<std::uint32_t>(kSbox[B(a, 0)]) | (static_cast<std::uint32_t>(kSbox[B(b, 1)]) << 8) |
           (static_cast<std::uint32_t>(kSbox[B(c, 2)]) << 16) | (static_cast<std::uint32_t>(kSbox[B(d, 3)]) << 24);
  };
  Store32(out, last(s0, s1, s2, s3) ^ Load32(rk));
  Store32(out + 4, last(s1, s2, s3, s0) ^ Load32(rk + 4));
  Store32(out + 8, last(s2, s3, s0, s1) ^ Load32(rk + 8));
  Store32(out + 12, last(s3, s0, s1, s2) ^ Load32(rk + 12));
}

inline void IncrementCounter(std::uint8_t* counter) noexcept {
  // Goes on to the next byte only when the current one wraps to 0: ff 00 becomes 00 01. Sixteen ff
  // bytes wrap to all zeros.
  for (int i = 0; i < 16; ++i) {
    if (++counter[i] != 0) break;
  }
}

bool ProbeAesInstructions() noexcept {
#if defined(TOBRIX_AES_X86)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 1, which holds the feature bits, must exist before it is queried.
  if (__get_cpuid_max(0, nullptr) < 1) return false;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  // Bit 25: AES instructions; bit 19: SSE4.1, which the hardware path also uses.
  return (ecx & (1u << 25)) != 0 && (ecx & (1u << 19)) != 0;
#else
  return false;
#endif
}

}  // namespace

bool AesHardwareAvailable() noexcept {
  static const bool available = ProbeAesInstructions();  // one-time CPU probe
  return available;
}

bool AesSetKey(AesCipher& cipher, const std::uint8_t* key, unsigned keyBits, AesImpl impl) noexcept {
  int nk = 0;
  switch (keyBits) {
    case 128: nk = 4; break;
    case 192: nk = 6; break;
    case 256: nk = 8; break;
    default:
      cipher.rounds = 0;
      cipher.hardware = false;
      return false;
  }
  // Only the choice of path depends on impl; the expansion below is the same for both, so the
  // round keys come out identical.
  cipher.hardware = impl == AesImpl::kBest && AesHardwareAvailable();
  cipher.rounds = nk + 6;
  // One word per column and four per round key: 44, 52 or 60 words for 128, 192 or 256 bits.
  const int words = 4 * (cipher.rounds + 1);
  std::uint8_t* w = cipher.roundKeys;
  std::memcpy(w, key, static_cast<std::size_t>(nk) * 4);
  for (int i = nk; i < words; ++i) {
    std::uint8_t t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
    if (i % nk == 0) {
      // RotWord, SubWord, round constant.
      const std::uint8_t first = t[0];
      // t is rotated in place, so its old first byte was saved above; this line overwrites it
      // before t[3] needs it.
      t[0] = static_cast<std::uint8_t>(kSbox[t[1]] ^ kRcon[i / nk - 1]);
      t[1] = kSbox[t[2]];
      t[2] = kSbox[t[3]];
      t[3] = kSbox[first];
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys get here: an extra substitution without rotation or constant, halfway
      // through each group of eight words.
      for (auto& b : t) b = kSbox[b];
    }
    for (int b = 0; b < 4; ++b) w[4 * i + b] = static_cast<std::uint8_t>(w[4 * (i - nk) + b] ^ t[b]);
  }
  // Clears what a longer key set earlier may have left behind; after a 128-bit key these are the
  // last 64 of the 240 bytes.
  for (int i = words * 4; i < static_cast<int>(sizeof cipher.roundKeys); ++i) cipher.roundKeys[i] = 0;
  return true;
}

void AesEncryptBlocks(const AesCipher& cipher, const std::uint8_t* in, std::size_t length,
                      std::uint8_t* out) noexcept {
  const std::size_t blocks = length / kAesBlockSize;
  // Without a key nothing is written, so out keeps its old content.
  if (blocks == 0 || cipher.rounds == 0) return;
#if defined(TOBRIX_AES_X86)
  if (cipher.hardware) {
    aes_detail::AesNiEncryptBlocks(cipher, in, blocks, out);
    return;
  }
#endif
  for (std::size_t i = 0; i < blocks; ++i) TableEncryptBlock(cipher, in + 16 * i, out + 16 * i);
}

void AesCtrXorBlocks(const AesCipher& cipher, std::uint8_t* counter, std::uint8_t* data,
                     std::size_t blocks, std::uint8_t* keystream) noexcept {
  // Returning here for zero blocks also guarantees that ks has been filled by the time it is
  // copied to keystream at the end.
  if (blocks == 0 || cipher.rounds == 0) return;
#if defined(TOBRIX_AES_X86)
  if (cipher.hardware) {
    aes_detail::AesNiCtrXorBlocks(cipher, counter, data, blocks, keystream);
    return;
  }
#endif
  alignas(16) std::uint8_t ks[16];
  for (std::size_t i = 0; i < blocks; ++i) {
    // The counter moves before it is used, so an all-zero counter encrypts the value 1 first, and
    // a later call continues without repeating a block.
    IncrementCounter(counter);
    TableEncryptBlock(cipher, counter, ks);
    std::uint8_t* d = data + 16 * i;
    for (int b = 0; b < 16; ++b) d[b] ^= ks[b];
  }
  if (keystream != nullptr) std::memcpy(keystream, ks, 16);
}

}  // namespace tobrix
