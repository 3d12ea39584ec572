// sha1_vector.cpp - the single-stream SHA-1 compression with the message schedule
// computed four words at a time in vector registers, the same compression with
// counter-mode AES decryption woven in, and their CPU probes.
#include "codec/sha1_internal.h"

#include <cstring>


#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TOBRIX_SHA1_VECTOR_X86 1
#endif

namespace tobrix::sha1_detail {
namespace {

// GCC/Clang vector types: the shuffles below compile to PSHUFB, PALIGNR and byte shifts
// in the functions built for SSSE3 or AVX2.
typedef std::uint32_t V4 __attribute__((vector_size(16)));
typedef std::uint8_t B16 __attribute__((vector_size(16)));

// Word shuffles of two vectors (indices 4 to 7 pick from the second) and the byte swap
// of each word, in the spelling of each compiler.
#if defined(__clang__)
#define TOBRIX_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#define TOBRIX_SWAP_WORDS(v) __builtin_shufflevector(v, v, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)
#else
#define TOBRIX_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, (V4){i, j, k, l})
#define TOBRIX_SWAP_WORDS(v) \
  __builtin_shuffle(v, (B16){3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12})
#endif

inline std::uint32_t Rol(std::uint32_t x, int n) noexcept { return (x << n) | (x >> (32 - n)); }

constexpr std::uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// How the work is split: the vector unit computes W[t] + K for the rounds four groups of
// four words ahead of the scalar rounds that use it (and, during the last 16 rounds of a
// block, the first 16 words of the next block), so that both run side by side.
//
// Words 16 to 31 use W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]): the fourth word of
// a group needs the first of the same group, so it is computed with 0 in its place and
// corrected afterwards (rol1 distributes over XOR). From word 32 on the equivalent
// W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]) only reaches back six words or more,
// so a group of four has no dependency inside itself.
//
// afterGroup(block, g) runs after each group g (0 to 19) of four rounds of a block, so
// that other work can be woven into the rounds; the block's bytes have all been read
// into the schedule before its first round, so it may overwrite them.
template <typename AfterGroup>
__attribute__((always_inline)) inline void CompressBlocks(std::uint32_t* h, const std::uint8_t* p,
                                                          std::size_t count, AfterGroup afterGroup) noexcept {
  alignas(16) std::uint32_t wk[80];
  const V4 zero = {0, 0, 0, 0};
  V4 x0, x1, x2, x3, x4, x5, x6, x7;

#define TOBRIX_VROL(v, n) (((v) << (n)) | ((v) >> (32 - (n))))
#define TOBRIX_STORE(v, g)                                     \
  {                                                            \
    const V4 sum = (v) + kK[(g) / 5];                          \
    std::memcpy(wk + 4 * (g), &sum, sizeof sum);               \
  }
#define TOBRIX_LOAD(v, src, g)                                            \
  {                                                                       \
    B16 bytes;                                                            \
    std::memcpy(&bytes, (src) + 16 * (g), sizeof bytes);                  \
    v = reinterpret_cast<V4>(TOBRIX_SWAP_WORDS(bytes));             \
    TOBRIX_STORE(v, g)                                                    \
  }
#define TOBRIX_SCHED16(v, m16, m12, m8, m4, g)                                            \
  {                                                                                       \
    const V4 t = m16 ^ TOBRIX_SHUFFLE(m16, m12, 2, 3, 4, 5) ^ m8 ^               \
                 TOBRIX_SHUFFLE(m4, zero, 1, 2, 3, 4);                           \
    v = TOBRIX_VROL(t, 1);                                                                \
    const V4 first = TOBRIX_SHUFFLE(zero, t, 0, 1, 2, 4);                        \
    v ^= TOBRIX_VROL(first, 2);                                                           \
    TOBRIX_STORE(v, g)                                                                    \
  }
#define TOBRIX_SCHED32(v, m4, m8, m16, m28, g)                                        \
  {                                                                                   \
    const V4 t = TOBRIX_SHUFFLE(m8, m4, 2, 3, 4, 5) ^ m16 ^ m28 ^ v;         \
    v = TOBRIX_VROL(t, 2);                                                            \
    TOBRIX_STORE(v, g)                                                                \
  }
// W[t] + K is added straight from memory: left to itself the compiler forwards the
// vector stores and extracts the words from the registers, which costs two instructions
// per word instead of one folded load.
#if defined(TOBRIX_SHA1_VECTOR_X86)
#define TOBRIX_ADD_WK(e, t) __asm__("addl %1, %0" : "+r"(e) : "m"(wk[t]));
#else
#define TOBRIX_ADD_WK(e, t) e += wk[t];
#endif
// One round: the new value goes to e; b's rotation is done in place, so the five names
// rotate from round to round instead of the values moving.
#define TOBRIX_CH(a, b, c, d, e, t) \
  TOBRIX_ADD_WK(e, t)                       \
  e += d ^ (b & (c ^ d));           \
  e += Rol(a, 5);                   \
  b = Rol(b, 30);
#define TOBRIX_PARITY(a, b, c, d, e, t) \
  TOBRIX_ADD_WK(e, t)                           \
  e += b ^ c ^ d;                       \
  e += Rol(a, 5);                       \
  b = Rol(b, 30);
// Majority as (b & c) + (d & (b ^ c)): the two terms share no bits.
#define TOBRIX_MAJ(a, b, c, d, e, t) \
  TOBRIX_ADD_WK(e, t)                        \
  e += b & c;                        \
  e += d & (b ^ c);                  \
  e += Rol(a, 5);                    \
  b = Rol(b, 30);

  TOBRIX_LOAD(x0, p, 0)
  TOBRIX_LOAD(x1, p, 1)
  TOBRIX_LOAD(x2, p, 2)
  TOBRIX_LOAD(x3, p, 3)
  std::uint32_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
  for (;;) {
    // The last block loads itself again as its "next": nothing past the input is read.
    const std::uint8_t* next = count > 1 ? p + 64 : p;
    std::uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
    TOBRIX_CH(a, b, c, d, e, 0) TOBRIX_CH(e, a, b, c, d, 1)
    TOBRIX_CH(d, e, a, b, c, 2) TOBRIX_CH(c, d, e, a, b, 3)
    TOBRIX_SCHED16(x4, x0, x1, x2, x3, 4)
    afterGroup(p, 0);
    TOBRIX_CH(b, c, d, e, a, 4) TOBRIX_CH(a, b, c, d, e, 5)
    TOBRIX_CH(e, a, b, c, d, 6) TOBRIX_CH(d, e, a, b, c, 7)
    TOBRIX_SCHED16(x5, x1, x2, x3, x4, 5)
    afterGroup(p, 1);
    TOBRIX_CH(c, d, e, a, b, 8) TOBRIX_CH(b, c, d, e, a, 9)
    TOBRIX_CH(a, b, c, d, e, 10) TOBRIX_CH(e, a, b, c, d, 11)
    TOBRIX_SCHED16(x6, x2, x3, x4, x5, 6)
    afterGroup(p, 2);
    TOBRIX_CH(d, e, a, b, c, 12) TOBRIX_CH(c, d, e, a, b, 13)
    TOBRIX_CH(b, c, d, e, a, 14) TOBRIX_CH(a, b, c, d, e, 15)
    TOBRIX_SCHED16(x7, x3, x4, x5, x6, 7)
    afterGroup(p, 3);
    TOBRIX_CH(e, a, b, c, d, 16) TOBRIX_CH(d, e, a, b, c, 17)
    TOBRIX_CH(c, d, e, a, b, 18) TOBRIX_CH(b, c, d, e, a, 19)
    TOBRIX_SCHED32(x0, x7, x6, x4, x1, 8)
    afterGroup(p, 4);
    TOBRIX_PARITY(a, b, c, d, e, 20) TOBRIX_PARITY(e, a, b, c, d, 21)
    TOBRIX_PARITY(d, e, a, b, c, 22) TOBRIX_PARITY(c, d, e, a, b, 23)
    TOBRIX_SCHED32(x1, x0, x7, x5, x2, 9)
    afterGroup(p, 5);
    TOBRIX_PARITY(b, c, d, e, a, 24) TOBRIX_PARITY(a, b, c, d, e, 25)
    TOBRIX_PARITY(e, a, b, c, d, 26) TOBRIX_PARITY(d, e, a, b, c, 27)
    TOBRIX_SCHED32(x2, x1, x0, x6, x3, 10)
    afterGroup(p, 6);
    TOBRIX_PARITY(c, d, e, a, b, 28) TOBRIX_PARITY(b, c, d, e, a, 29)
    TOBRIX_PARITY(a, b, c, d, e, 30) TOBRIX_PARITY(e, a, b, c, d, 31)
    TOBRIX_SCHED32(x3, x2, x1, x7, x4, 11)
    afterGroup(p, 7);
    TOBRIX_PARITY(d, e, a, b, c, 32) TOBRIX_PARITY(c, d, e, a, b, 33)
    TOBRIX_PARITY(b, c, d, e, a, 34) TOBRIX_PARITY(a, b, c, d, e, 35)
    TOBRIX_SCHED32(x4, x3, x2, x0, x5, 12)
    afterGroup(p, 8);
    TOBRIX_PARITY(e, a, b, c, d, 36) TOBRIX_PARITY(d, e, a, b, c, 37)
    TOBRIX_PARITY(c, d, e, a, b, 38) TOBRIX_PARITY(b, c, d, e, a, 39)
    TOBRIX_SCHED32(x5, x4, x3, x1, x6, 13)
    afterGroup(p, 9);
    TOBRIX_MAJ(a, b, c, d, e, 40) TOBRIX_MAJ(e, a, b, c, d, 41)
    TOBRIX_MAJ(d, e, a, b, c, 42) TOBRIX_MAJ(c, d, e, a, b, 43)
    TOBRIX_SCHED32(x6, x5, x4, x2, x7, 14)
    afterGroup(p, 10);
    TOBRIX_MAJ(b, c, d, e, a, 44) TOBRIX_MAJ(a, b, c, d, e, 45)
    TOBRIX_MAJ(e, a, b, c, d, 46) TOBRIX_MAJ(d, e, a, b, c, 47)
    TOBRIX_SCHED32(x7, x6, x5, x3, x0, 15)
    afterGroup(p, 11);
    TOBRIX_MAJ(c, d, e, a, b, 48) TOBRIX_MAJ(b, c, d, e, a, 49)
    TOBRIX_MAJ(a, b, c, d, e, 50) TOBRIX_MAJ(e, a, b, c, d, 51)
    TOBRIX_SCHED32(x0, x7, x6, x4, x1, 16)
    afterGroup(p, 12);
    TOBRIX_MAJ(d, e, a, b, c, 52) TOBRIX_MAJ(c, d, e, a, b, 53)
    TOBRIX_MAJ(b, c, d, e, a, 54) TOBRIX_MAJ(a, b, c, d, e, 55)
    TOBRIX_SCHED32(x1, x0, x7, x5, x2, 17)
    afterGroup(p, 13);
    TOBRIX_MAJ(e, a, b, c, d, 56) TOBRIX_MAJ(d, e, a, b, c, 57)
    TOBRIX_MAJ(c, d, e, a, b, 58) TOBRIX_MAJ(b, c, d, e, a, 59)
    TOBRIX_SCHED32(x2, x1, x0, x6, x3, 18)
    afterGroup(p, 14);
    TOBRIX_PARITY(a, b, c, d, e, 60) TOBRIX_PARITY(e, a, b, c, d, 61)
    TOBRIX_PARITY(d, e, a, b, c, 62) TOBRIX_PARITY(c, d, e, a, b, 63)
    TOBRIX_SCHED32(x3, x2, x1, x7, x4, 19)
    afterGroup(p, 15);
    TOBRIX_PARITY(b, c, d, e, a, 64) TOBRIX_PARITY(a, b, c, d, e, 65)
    TOBRIX_PARITY(e, a, b, c, d, 66) TOBRIX_PARITY(d, e, a, b, c, 67)
    TOBRIX_LOAD(x0, next, 0)
    afterGroup(p, 16);
    TOBRIX_PARITY(c, d, e, a, b, 68) TOBRIX_PARITY(b, c, d, e, a, 69)
    TOBRIX_PARITY(a, b, c, d, e, 70) TOBRIX_PARITY(e, a, b, c, d, 71)
    TOBRIX_LOAD(x1, next, 1)
    afterGroup(p, 17);
    TOBRIX_PARITY(d, e, a, b, c, 72) TOBRIX_PARITY(c, d, e, a, b, 73)
    TOBRIX_PARITY(b, c, d, e, a, 74) TOBRIX_PARITY(a, b, c, d, e, 75)
    TOBRIX_LOAD(x2, next, 2)
    afterGroup(p, 18);
    TOBRIX_PARITY(e, a, b, c, d, 76) TOBRIX_PARITY(d, e, a, b, c, 77)
    TOBRIX_PARITY(c, d, e, a, b, 78) TOBRIX_PARITY(b, c, d, e, a, 79)
    TOBRIX_LOAD(x3, next, 3)
    afterGroup(p, 19);
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
    h4 += e;
    if (--count == 0) break;
    p = next;
  }
  h[0] = h0;
  h[1] = h1;
  h[2] = h2;
  h[3] = h3;
  h[4] = h4;
#undef TOBRIX_VROL
#undef TOBRIX_STORE
#undef TOBRIX_LOAD
#undef TOBRIX_SCHED16
#undef TOBRIX_SCHED32
#undef TOBRIX_ADD_WK
#undef TOBRIX_CH
#undef TOBRIX_PARITY
#undef TOBRIX_MAJ
  // The schedule is derived from the message, which may be a key pad. Cleared with
  // 16-byte stores, which a byte-wise wipe would not match in speed; volatile keeps the
  // compiler from dropping them (and from widening them to 64-byte stores, which lower
  // the clock on some processors).
  volatile V4* clear = reinterpret_cast<volatile V4*>(wk);
  for (int i = 0; i < 20; ++i) clear[i] = zero;
}

}  // namespace

#if defined(TOBRIX_SHA1_VECTOR_X86)
__attribute__((target("ssse3"))) void Sha1CompressSsse3(std::uint32_t* h, const std::uint8_t* blocks,
                                                        std::size_t count) noexcept {
  if (count != 0) CompressBlocks(h, blocks, count, [](const std::uint8_t*, int) {});
}

// The same code with three-operand vector instructions, RORX for the scalar rotates and
// ANDN: fewer register copies.
__attribute__((target("avx2,bmi,bmi2"))) void Sha1CompressAvx2(std::uint32_t* h, const std::uint8_t* blocks,
                                                               std::size_t count) noexcept {
  if (count != 0) CompressBlocks(h, blocks, count, [](const std::uint8_t*, int) {});
}

#if defined(TOBRIX_NO_AVX512)
// A build made for size carries no AVX-512 code (its probe says no).
void Sha1CompressAvx512(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  Sha1CompressAvx2(h, blocks, count);
}
#else
// AVX-512VL turns the vector rotates into one instruction each (128-bit registers only,
// so the clock is not lowered).
__attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl"))) void Sha1CompressAvx512(
    std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  if (count != 0) CompressBlocks(h, blocks, count, [](const std::uint8_t*, int) {});
}
#endif

namespace {

#define TOBRIX_CTR_NAME CompressCtrAvx2
#define TOBRIX_CTR_ISA "avx2,bmi,bmi2,aes"
#include "codec/sha1_ctr_body.h"
#undef TOBRIX_CTR_NAME
#undef TOBRIX_CTR_ISA
#if defined(TOBRIX_NO_AVX512)
template <int Rounds>
void CompressCtrAvx512(std::uint32_t* h, std::uint8_t* data, std::size_t count, const AesCipher& cipher,
                       std::uint8_t* counter) noexcept {
  CompressCtrAvx2<Rounds>(h, data, count, cipher, counter);
}
#else
// With AVX-512VL the vector rotates of the schedule are one instruction each.
#define TOBRIX_CTR_NAME CompressCtrAvx512
#define TOBRIX_CTR_ISA "avx2,bmi,bmi2,aes,avx512f,avx512vl"
#include "codec/sha1_ctr_body.h"
#undef TOBRIX_CTR_NAME
#undef TOBRIX_CTR_ISA
#endif

}  // namespace

// One function per key length and instruction set, so that the choice of AES round in
// each group of SHA-1 rounds is made when compiling.
void Sha1CompressCtr(std::uint32_t* h, std::uint8_t* data, std::size_t count, const AesCipher& cipher,
                     std::uint8_t* counter) noexcept {
  if (count == 0) return;
  const bool vl = CpuHasAvx512();
  switch (cipher.rounds) {
    case 10: (vl ? CompressCtrAvx512<10> : CompressCtrAvx2<10>)(h, data, count, cipher, counter); break;
    case 12: (vl ? CompressCtrAvx512<12> : CompressCtrAvx2<12>)(h, data, count, cipher, counter); break;
    case 14: (vl ? CompressCtrAvx512<14> : CompressCtrAvx2<14>)(h, data, count, cipher, counter); break;
    default: break;
  }
}

bool CpuHasSsse3() noexcept {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & (1u << 9)) != 0;
}

bool CpuHasAvx2Bmi2() noexcept {
  static const bool available = [] {  // one-time CPU probe
    if (!CpuHasAvx2()) return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 3)) != 0 && (ebx & (1u << 8)) != 0;  // BMI1, BMI2
  }();
  return available;
}
#else
// Without x86 the generic vector code still compiles; the scalar path is chosen.
void Sha1CompressSsse3(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  if (count != 0) CompressBlocks(h, blocks, count, [](const std::uint8_t*, int) {});
}
void Sha1CompressAvx2(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  if (count != 0) CompressBlocks(h, blocks, count, [](const std::uint8_t*, int) {});
}
void Sha1CompressCtr(std::uint32_t*, std::uint8_t*, std::size_t, const AesCipher&, std::uint8_t*) noexcept {}
void Sha1CompressAvx512(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept {
  if (count != 0) CompressBlocks(h, blocks, count, [](const std::uint8_t*, int) {});
}
bool CpuHasSsse3() noexcept { return false; }
bool CpuHasAvx2Bmi2() noexcept { return false; }
#endif

}  // namespace tobrix::sha1_detail
