// sha1_internal.h - the vector-schedule compressions and multi-lane PBKDF2 kernels that
// sha1.cpp dispatches to, and the CPU probes that choose them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/aes.h"

namespace tobrix::sha1_detail {

// Runs rounds more PBKDF2 rounds for up to `Lanes` independent output blocks at once.
// inner and outer are the SHA-1 states after the inner and outer pad; u[w][l] holds word w
// of block l's last U and t[w][l] its running XOR, both updated in place. Lanes beyond
// the caller's blocks compute garbage that is ignored.
void Pbkdf2RoundsSse2(const std::uint32_t* inner, const std::uint32_t* outer,
                      std::uint32_t (*u)[4], std::uint32_t (*t)[4], std::uint32_t rounds) noexcept;
void Pbkdf2RoundsAvx2(const std::uint32_t* inner, const std::uint32_t* outer,
                      std::uint32_t (*u)[8], std::uint32_t (*t)[8], std::uint32_t rounds) noexcept;

void Pbkdf2RoundsAvx512(const std::uint32_t* inner, const std::uint32_t* outer,
                        std::uint32_t (*u)[8], std::uint32_t (*t)[8], std::uint32_t rounds) noexcept;

// Single-stream compression of count whole 64-byte blocks with the message schedule in
// vector registers; same results as Sha1Compress. Only called when the probe says yes.
void Sha1CompressSsse3(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept;
void Sha1CompressAvx2(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept;
void Sha1CompressAvx512(std::uint32_t* h, const std::uint8_t* blocks, std::size_t count) noexcept;

// The MAC and the decryption of an AES entry in one pass: for each of count 64-byte blocks
// of data, compresses it into h (the MAC's inner hash), then XORs it in place with the
// next four counter-mode keystream blocks, the counter stepping as in AesCtrXorBlocks.
// Only for a cipher on the AES instructions and when CpuHasAvx2Bmi2; uses AVX-512VL
// when present.
void Sha1CompressCtr(std::uint32_t* h, std::uint8_t* data, std::size_t count, const AesCipher& cipher,
                     std::uint8_t* counter) noexcept;

bool CpuHasSse2() noexcept;
bool CpuHasSsse3() noexcept;
bool CpuHasAvx2Bmi2() noexcept;  // AVX2, BMI1 and BMI2
bool CpuHasAvx2() noexcept;
bool CpuHasAvx512() noexcept;  // AVX-512F and VL

}  // namespace tobrix::sha1_detail
