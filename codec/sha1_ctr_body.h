// sha1_ctr_body.h - the one-pass SHA-1 compression with counter-mode AES woven in,
// included by sha1_vector.cpp once per instruction set: TOBRIX_CTR_NAME is the function
// to define and TOBRIX_CTR_ISA its target string.

// Four counter blocks per 64-byte block, one AES round of them after each group of SHA-1
// rounds: the AES instructions run on the vector unit while the scalar rounds keep the
// integer units busy, so decryption costs little beyond the MAC. Flattened so that the
// AES step is inlined here, where the AES instructions are enabled.
template <int Rounds>
__attribute__((target(TOBRIX_CTR_ISA), flatten)) void TOBRIX_CTR_NAME(std::uint32_t* h, std::uint8_t* data,
                                                                      std::size_t count, const AesCipher& cipher,
                                                                      std::uint8_t* counter) noexcept {
  const __m128i* rk = reinterpret_cast<const __m128i*>(cipher.roundKeys);
  constexpr int rounds = Rounds;  // 10, 12 or 14: done by group 14
  // The 128-bit little-endian counter as two 64-bit halves (x86 is little-endian).
  std::uint64_t lo, hi;
  std::memcpy(&lo, counter, 8);
  std::memcpy(&hi, counter + 8, 8);
  __m128i k0, k1, k2, k3;
  auto next = [&]() __attribute__((target(TOBRIX_CTR_ISA))) {
    if (++lo == 0) ++hi;
    return _mm_xor_si128(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)), rk[0]);
  };
  auto step = [&](const std::uint8_t* block, int g) __attribute__((target(TOBRIX_CTR_ISA))) {
    if (g == 0) {
      k0 = next();
      k1 = next();
      k2 = next();
      k3 = next();
    } else if (g < rounds) {
      const __m128i key = rk[g];
      k0 = _mm_aesenc_si128(k0, key);
      k1 = _mm_aesenc_si128(k1, key);
      k2 = _mm_aesenc_si128(k2, key);
      k3 = _mm_aesenc_si128(k3, key);
    } else if (g == rounds) {
      const __m128i key = rk[g];
      k0 = _mm_aesenclast_si128(k0, key);
      k1 = _mm_aesenclast_si128(k1, key);
      k2 = _mm_aesenclast_si128(k2, key);
      k3 = _mm_aesenclast_si128(k3, key);
    } else if (g == 15) {
      // The block is the caller's writable data.
      __m128i* q = reinterpret_cast<__m128i*>(const_cast<std::uint8_t*>(block));
      _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), k0));
      _mm_storeu_si128(q + 1, _mm_xor_si128(_mm_loadu_si128(q + 1), k1));
      _mm_storeu_si128(q + 2, _mm_xor_si128(_mm_loadu_si128(q + 2), k2));
      _mm_storeu_si128(q + 3, _mm_xor_si128(_mm_loadu_si128(q + 3), k3));
    }
  };
  CompressBlocks(h, data, count, step);
  std::memcpy(counter, &lo, 8);
  std::memcpy(counter + 8, &hi, 8);
}
