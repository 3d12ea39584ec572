// aes_internal.h - the hardware AES entry points shared by aes.cpp and aes_ni.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/aes.h"

namespace tobrix::aes_detail {

#if defined(__x86_64__) || defined(__i386__)
#define TOBRIX_AES_X86 1
// Encrypt and counter-mode with the AES instructions; only called when the processor
// has them.
void AesNiEncryptBlocks(const AesCipher& cipher, const std::uint8_t* in, std::size_t blocks,
                        std::uint8_t* out) noexcept;
void AesNiCtrXorBlocks(const AesCipher& cipher, std::uint8_t* counter, std::uint8_t* data,
                       std::size_t blocks, std::uint8_t* keystream) noexcept;
#endif

}  // namespace tobrix::aes_detail
