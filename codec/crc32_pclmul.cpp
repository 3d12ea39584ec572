// crc32_pclmul.cpp - CRC-32 by carry-less-multiply folding (PCLMULQDQ), 128 bytes per step.
#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "codec/crc32.h"

namespace tobrix {
namespace {

// Folding constants: x^n mod P(x) for the normal polynomial 0x104C11DB7, bit-reflected
// and shifted left by one, so that a 64x64 carry-less product of a reflected lane moves
// it n - 64 bits further down the message.
constexpr std::uint64_t ReflectedPowerMod(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
  }
  std::uint32_t v = static_cast<std::uint32_t>(r), reflected = 0;
  for (int i = 0; i < 32; ++i)
    if ((v >> i) & 1u) reflected |= 1u << (31 - i);
  return static_cast<std::uint64_t>(reflected) << 1;
}

constexpr std::uint64_t kFold1024Lo = ReflectedPowerMod(8 * 128 + 32);
constexpr std::uint64_t kFold1024Hi = ReflectedPowerMod(8 * 128 - 32);
constexpr std::uint64_t kFold512Lo = ReflectedPowerMod(4 * 128 + 32);
constexpr std::uint64_t kFold512Hi = ReflectedPowerMod(4 * 128 - 32);
constexpr std::uint64_t kFold128Lo = ReflectedPowerMod(128 + 32);
constexpr std::uint64_t kFold128Hi = ReflectedPowerMod(128 - 32);
static_assert(kFold128Lo == 0x1751997d0ull && kFold128Hi == 0xccaa009eull);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

bool Crc32ClmulAvailable() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (c & bit_SSE4_1);
}

// The folded 128-bit remainder X keeps CRC(0, message) == CRC(0, X followed by the rest),
// so the last 16 bytes and the tail go through the table path instead of a reduction.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t Crc32UpdateClmul(std::uint32_t crc, const void* data,
                                                                       std::size_t n) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (n < 64) return Crc32UpdateSliced(crc, p, n);
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  n -= 64;
  if (n >= 64) {
    __m128i x4 = Load(p), x5 = Load(p + 16), x6 = Load(p + 32), x7 = Load(p + 48);
    p += 64;
    n -= 64;
    const __m128i k1024 = _mm_set_epi64x(static_cast<long long>(kFold1024Hi), static_cast<long long>(kFold1024Lo));
    while (n >= 128) {
      x0 = Fold(x0, k1024, Load(p));
      x1 = Fold(x1, k1024, Load(p + 16));
      x2 = Fold(x2, k1024, Load(p + 32));
      x3 = Fold(x3, k1024, Load(p + 48));
      x4 = Fold(x4, k1024, Load(p + 64));
      x5 = Fold(x5, k1024, Load(p + 80));
      x6 = Fold(x6, k1024, Load(p + 96));
      x7 = Fold(x7, k1024, Load(p + 112));
      p += 128;
      n -= 128;
    }
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi), static_cast<long long>(kFold512Lo));
    x0 = Fold(x0, k512, x4);
    x1 = Fold(x1, k512, x5);
    x2 = Fold(x2, k512, x6);
    x3 = Fold(x3, k512, x7);
  }
  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi), static_cast<long long>(kFold512Lo));
  while (n >= 64) {
    x0 = Fold(x0, k512, Load(p));
    x1 = Fold(x1, k512, Load(p + 16));
    x2 = Fold(x2, k512, Load(p + 32));
    x3 = Fold(x3, k512, Load(p + 48));
    p += 64;
    n -= 64;
  }
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi), static_cast<long long>(kFold128Lo));
  x0 = Fold(x0, k128, x1);
  x0 = Fold(x0, k128, x2);
  x0 = Fold(x0, k128, x3);
  while (n >= 16) {
    x0 = Fold(x0, k128, Load(p));
    p += 16;
    n -= 16;
  }
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
  std::uint32_t r = Crc32UpdateSliced(0, rest, 16);
  return Crc32UpdateSliced(r, p, n);
}

}  // namespace tobrix
