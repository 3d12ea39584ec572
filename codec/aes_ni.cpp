// aes_ni.cpp - AES encryption and counter mode with the x86 AES instructions.
#include "codec/aes_internal.h"

#if defined(TOBRIX_AES_X86)
#include <immintrin.h>

#include <cstring>

namespace tobrix::aes_detail {
namespace {

#define TOBRIX_AESNI __attribute__((target("aes,sse4.1")))

// The round keys are read straight from the cipher (AESENC takes a memory operand), so
// no copy of the key material is left on the stack.
struct RoundKeys {
  const __m128i* k;
  explicit RoundKeys(const AesCipher& cipher) noexcept
      : k(reinterpret_cast<const __m128i*>(cipher.roundKeys)) {}
};

TOBRIX_AESNI inline __m128i EncryptOne(const RoundKeys& rk, int rounds, __m128i b) noexcept {
  b = _mm_xor_si128(b, rk.k[0]);
  for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, rk.k[r]);
  return _mm_aesenclast_si128(b, rk.k[rounds]);
}

// Eight blocks through all rounds together: the instruction's latency is hidden by the
// other seven.
// The inner loops are unrolled so that the eight blocks stay in registers.
TOBRIX_AESNI inline void EncryptEight(const RoundKeys& rk, int rounds, __m128i* b) noexcept {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(b[j], rk.k[0]);
  for (int r = 1; r < rounds; ++r) {
    const __m128i k = rk.k[r];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = _mm_aesenc_si128(b[j], k);
  }
  const __m128i k = rk.k[rounds];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) b[j] = _mm_aesenclast_si128(b[j], k);
}

}  // namespace

TOBRIX_AESNI void AesNiEncryptBlocks(const AesCipher& cipher, const std::uint8_t* in,
                                     std::size_t blocks, std::uint8_t* out) noexcept {
  const RoundKeys rk(cipher);
  const int rounds = cipher.rounds;
  std::size_t i = 0;
  for (; i + 8 <= blocks; i += 8) {
    __m128i b[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (i + j)));
    EncryptEight(rk, rounds, b);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (i + j)), b[j]);
  }
  for (; i < blocks; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), EncryptOne(rk, rounds, b));
  }
}

TOBRIX_AESNI void AesNiCtrXorBlocks(const AesCipher& cipher, std::uint8_t* counter, std::uint8_t* data,
                                    std::size_t blocks, std::uint8_t* keystream) noexcept {
  const RoundKeys rk(cipher);
  const int rounds = cipher.rounds;
  // The counter as two little-endian 64-bit halves (x86 is little-endian).
  std::uint64_t lo, hi;
  std::memcpy(&lo, counter, 8);
  std::memcpy(&hi, counter + 8, 8);
  auto next = [&lo, &hi]() TOBRIX_AESNI {
    if (++lo == 0) ++hi;
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
  };
  __m128i last = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= blocks; i += 8) {
    __m128i b[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = next();
    EncryptEight(rk, rounds, b);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      __m128i* p = reinterpret_cast<__m128i*>(data + 16 * (i + j));
      _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), b[j]));
    }
    last = b[7];
  }
  for (; i < blocks; ++i) {
    last = EncryptOne(rk, rounds, next());
    __m128i* p = reinterpret_cast<__m128i*>(data + 16 * i);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), last));
  }
  std::memcpy(counter, &lo, 8);
  std::memcpy(counter + 8, &hi, 8);
  if (keystream != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(keystream), last);
}

}  // namespace tobrix::aes_detail
#endif
