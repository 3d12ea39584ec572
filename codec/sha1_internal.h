// sha1_internal.h - the multi-lane PBKDF2 kernels shared by sha1.cpp and sha1_simd.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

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

bool CpuHasSse2() noexcept;
bool CpuHasAvx2() noexcept;
bool CpuHasAvx512() noexcept;  // AVX-512F and VL

}  // namespace tobrix::sha1_detail
