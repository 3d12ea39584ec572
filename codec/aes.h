// aes.h - the AES block cipher (128/192/256-bit keys, encryption direction only) and
// the counter-mode keystream with a 128-bit little-endian counter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix {

// Which implementation a cipher uses. kBest takes the processor's AES instructions when
// CPUID reports them and the table path otherwise; kTable always uses the tables
// (tests and benchmarks compare the two).
enum class AesImpl { kBest, kTable };

struct AesCipher {
  bool hardware = false;  // encrypt with the AES instructions
  int rounds = 0;         // 10, 12 or 14; 0 until a key is set
  // (rounds + 1) round keys of 16 bytes in key-expansion byte order; both paths use
  // them unchanged.
  alignas(16) std::uint8_t roundKeys[15 * 16] = {};
};

inline constexpr std::size_t kAesBlockSize = 16;

// True when the processor offers the AES instructions (probed once per process).
[[nodiscard]] bool AesHardwareAvailable() noexcept;

// Expands key (keyBits 128, 192 or 256) into cipher. Returns false, leaving the cipher
// without a key (rounds 0), for any other length.
[[nodiscard]] bool AesSetKey(AesCipher& cipher, const std::uint8_t* key, unsigned keyBits,
                             AesImpl impl = AesImpl::kBest) noexcept;

// Encrypts length / 16 whole blocks independently from in to out (they may be the same
// buffer); a trailing partial block and a length below 16 are left alone.
void AesEncryptBlocks(const AesCipher& cipher, const std::uint8_t* in, std::size_t length,
                      std::uint8_t* out) noexcept;

inline void AesEncryptBlock(const AesCipher& cipher, const std::uint8_t* in,
                            std::uint8_t* out) noexcept {
  AesEncryptBlocks(cipher, in, kAesBlockSize, out);
}

// Counter mode over whole blocks: for each of the blocks 16-byte blocks of data, adds 1
// to the 128-bit little-endian counter (byte 0 lowest, carrying upward), encrypts it and
// XORs the result into the block. counter is left at the last value used; keystream
// receives the last encrypted counter block (may be null). Several blocks are in flight
// on the hardware path; both paths give identical output.
void AesCtrXorBlocks(const AesCipher& cipher, std::uint8_t* counter, std::uint8_t* data,
                     std::size_t blocks, std::uint8_t* keystream = nullptr) noexcept;

}  // namespace tobrix
