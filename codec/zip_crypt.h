// zip_crypt.h - the traditional ZIP stream cipher: three 32-bit keys driven by the
// plain bytes, the 12-byte encryption header and its check byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix {

// The cipher state. One set runs through a whole entry: it is initialised from the
// password for each header check and then keeps decrypting the entry's data.
struct ZipCryptKeys {
  std::uint32_t k0 = 0;
  std::uint32_t k1 = 0;
  std::uint32_t k2 = 0;
};

inline constexpr std::size_t kZipCryptHeaderSize = 12;

// Sets the keys to their start values and feeds the password bytes through UpdateKeys,
// stopping at the first zero byte (the password is a zero-terminated string; n is an
// upper bound). A null password with n == 0 leaves the start values.
void InitZipCryptKeys(ZipCryptKeys& keys, const std::uint8_t* password, std::size_t n) noexcept;

// Advances the keys by one plain byte.
void UpdateKeys(ZipCryptKeys& keys, std::uint8_t plain) noexcept;

// The next keystream byte for the keys as they stand (does not advance them).
[[nodiscard]] std::uint8_t DecryptByte(const ZipCryptKeys& keys) noexcept;

// Decrypts n bytes in place, one pass, advancing the keys past them.
void ZipCryptDecrypt(ZipCryptKeys& keys, std::uint8_t* buf, std::size_t n) noexcept;

// The byte the last decrypted header byte must equal: the high byte of the local
// header's modification time when the entry has a data descriptor (general-purpose
// bit 3 as the central directory records it), otherwise the high byte of the CRC-32.
[[nodiscard]] constexpr std::uint8_t ZipCryptCheckByte(bool dataDescriptor, std::uint16_t dosTime,
                                                       std::uint32_t crc32) noexcept {
  return dataDescriptor ? static_cast<std::uint8_t>(dosTime >> 8)
                        : static_cast<std::uint8_t>(crc32 >> 24);
}

// One password try: initialises keys from password (see InitZipCryptKeys), decrypts a
// copy of the 12 stored header bytes (header itself is never changed, so it can be
// tried again) and compares the last decrypted byte with checkByte. True on a match;
// keys then stand ready to decrypt the entry's data. A mismatch leaves keys zeroed.
[[nodiscard]] bool CheckZipCryptHeader(ZipCryptKeys& keys, const std::uint8_t* header,
                                       const std::uint8_t* password, std::size_t n,
                                       std::uint8_t checkByte) noexcept;

}  // namespace tobrix
