// sha1_simd.cpp - PBKDF2 rounds for several output blocks at once: SHA-1 in 4 (SSE2) or
// 8 (AVX2) 32-bit lanes, one lane per block, and the CPU probes that choose them.
#include "codec/sha1_internal.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define TOBRIX_SHA1_X86 1
#endif

namespace tobrix::sha1_detail {
namespace {

// GCC/Clang vector types: the operators compile to the instruction set of the function
// the generic code is inlined into.
typedef std::uint32_t V4 __attribute__((vector_size(16)));
typedef std::uint32_t V8 __attribute__((vector_size(32)));

// A macro, not a function: a function taking 32-byte vectors by value would change its
// calling convention between the SSE2 and the AVX2 instantiation.
#define TOBRIX_ROL(x, n) (((x) << (n)) | ((x) >> (32 - (n))))

// Digest words of one SHA-1 block from the chaining words h (same in every lane) and the
// 20-byte message m followed by the padding of an 84-byte message: what the inner and
// the outer hash of an HMAC over a 20-byte value compress.
template <typename V>
__attribute__((always_inline)) inline void CompressPadded(const V* h, const V* m, V* out) {
  V w[16];
  for (int i = 0; i < 5; ++i) w[i] = m[i];
  w[5] = V{} + 0x80000000u;
  for (int i = 6; i < 15; ++i) w[i] = V{};
  w[15] = V{} + static_cast<std::uint32_t>((64 + 20) * 8);
  V a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#define TOBRIX_STEP(f, k, i)                                                               \
  {                                                                                        \
    V wi;                                                                                  \
    if ((i) < 16) {                                                                        \
      wi = w[(i) & 15];                                                                    \
    } else {                                                                               \
      wi = TOBRIX_ROL(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1); \
      w[(i) & 15] = wi;                                                                    \
    }                                                                                      \
    const V tmp = TOBRIX_ROL(a, 5) + (f) + e + (k) + wi;                                     \
    e = d;                                                                                 \
    d = c;                                                                                 \
    c = TOBRIX_ROL(b, 30);                                                                   \
    b = a;                                                                                 \
    a = tmp;                                                                               \
  }
#pragma GCC unroll 20
  for (int i = 0; i < 20; ++i) TOBRIX_STEP((b & (c ^ d)) ^ d, 0x5A827999u, i)
#pragma GCC unroll 20
  for (int i = 20; i < 40; ++i) TOBRIX_STEP(b ^ c ^ d, 0x6ED9EBA1u, i)
#pragma GCC unroll 20
  for (int i = 40; i < 60; ++i) TOBRIX_STEP((b & c) | (d & (b | c)), 0x8F1BBCDCu, i)
#pragma GCC unroll 20
  for (int i = 60; i < 80; ++i) TOBRIX_STEP(b ^ c ^ d, 0xCA62C1D6u, i)
#undef TOBRIX_STEP
  out[0] = h[0] + a;
  out[1] = h[1] + b;
  out[2] = h[2] + c;
  out[3] = h[3] + d;
  out[4] = h[4] + e;
}

// rounds PBKDF2 rounds: U = HMAC(U) through the cached inner and outer states, T ^= U.
template <typename V, int L>
__attribute__((always_inline)) inline void Rounds(const std::uint32_t* inner, const std::uint32_t* outer,
                                                  std::uint32_t (*u)[L], std::uint32_t (*t)[L],
                                                  std::uint32_t rounds) {
  V hi[5], ho[5], vu[5], vt[5], x[5];
  for (int i = 0; i < 5; ++i) {
    hi[i] = V{} + inner[i];
    ho[i] = V{} + outer[i];
    std::memcpy(&vu[i], u[i], sizeof(V));
    std::memcpy(&vt[i], t[i], sizeof(V));
  }
  for (std::uint32_t r = 0; r < rounds; ++r) {
    CompressPadded(hi, vu, x);
    CompressPadded(ho, x, vu);
    for (int i = 0; i < 5; ++i) vt[i] ^= vu[i];
  }
  for (int i = 0; i < 5; ++i) {
    std::memcpy(u[i], &vu[i], sizeof(V));
    std::memcpy(t[i], &vt[i], sizeof(V));
  }
}

#if defined(TOBRIX_SHA1_X86)
// XCR0 holds the register state the operating system saves on a context switch.
bool OsSavesState(unsigned mask) {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  return (lo & mask) == mask;
}
#endif

}  // namespace

#if defined(TOBRIX_SHA1_X86)
__attribute__((target("sse2"))) void Pbkdf2RoundsSse2(const std::uint32_t* inner, const std::uint32_t* outer,
                                                      std::uint32_t (*u)[4], std::uint32_t (*t)[4],
                                                      std::uint32_t rounds) noexcept {
  Rounds<V4, 4>(inner, outer, u, t, rounds);
}

__attribute__((target("avx2"))) void Pbkdf2RoundsAvx2(const std::uint32_t* inner, const std::uint32_t* outer,
                                                      std::uint32_t (*u)[8], std::uint32_t (*t)[8],
                                                      std::uint32_t rounds) noexcept {
  Rounds<V8, 8>(inner, outer, u, t, rounds);
}

#if defined(TOBRIX_NO_AVX512)
// A build made for size carries no AVX-512 code: its probe says no, and this name only
// forwards to the AVX2 lanes.
void Pbkdf2RoundsAvx512(const std::uint32_t* inner, const std::uint32_t* outer, std::uint32_t (*u)[8],
                        std::uint32_t (*t)[8], std::uint32_t rounds) noexcept {
  Pbkdf2RoundsAvx2(inner, outer, u, t, rounds);
}
#else
// AVX-512VL has a rotate instruction, which the vector rotates of the generic code
// compile to: three instructions fewer per rotate.
__attribute__((target("avx2,avx512f,avx512vl"))) void Pbkdf2RoundsAvx512(
    const std::uint32_t* inner, const std::uint32_t* outer, std::uint32_t (*u)[8], std::uint32_t (*t)[8],
    std::uint32_t rounds) noexcept {
  Rounds<V8, 8>(inner, outer, u, t, rounds);
}
#endif

bool CpuHasSse2() noexcept {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & (1u << 26)) != 0;
}

bool CpuHasAvx2() noexcept {
  static const bool available = [] {  // one-time CPU probe
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool osxsave = (ecx & (1u << 27)) != 0, avx = (ecx & (1u << 28)) != 0;
    if (!osxsave || !avx || !OsSavesState(6u)) return false;  // XMM and YMM state
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 5)) != 0;
  }();
  return available;
}

bool CpuHasAvx512() noexcept {
#if defined(TOBRIX_NO_AVX512)
  return false;
#endif
  static const bool available = [] {  // one-time CPU probe
    if (!CpuHasAvx2()) return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool f = (ebx & (1u << 16)) != 0, vl = (ebx & (1u << 31)) != 0;
    // XCR0 bits 5 to 7: the operating system saves the mask and the upper ZMM registers.
    return f && vl && OsSavesState(0xE6u);
  }();
  return available;
}
#else
// Without x86 lanes the generic vector code still works; the scalar path is chosen.
void Pbkdf2RoundsSse2(const std::uint32_t* inner, const std::uint32_t* outer, std::uint32_t (*u)[4],
                      std::uint32_t (*t)[4], std::uint32_t rounds) noexcept {
  Rounds<V4, 4>(inner, outer, u, t, rounds);
}
void Pbkdf2RoundsAvx2(const std::uint32_t* inner, const std::uint32_t* outer, std::uint32_t (*u)[8],
                      std::uint32_t (*t)[8], std::uint32_t rounds) noexcept {
  Rounds<V8, 8>(inner, outer, u, t, rounds);
}
void Pbkdf2RoundsAvx512(const std::uint32_t* inner, const std::uint32_t* outer, std::uint32_t (*u)[8],
                        std::uint32_t (*t)[8], std::uint32_t rounds) noexcept {
  Rounds<V8, 8>(inner, outer, u, t, rounds);
}
bool CpuHasSse2() noexcept { return false; }
bool CpuHasAvx2() noexcept { return false; }
bool CpuHasAvx512() noexcept { return false; }
#endif

}  // namespace tobrix::sha1_detail
