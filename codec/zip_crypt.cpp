// zip_crypt.cpp - the traditional ZIP stream cipher.
#include "codec/zip_crypt.h"

#include <array>

#include "codec/wipe_memory.h"

namespace tobrix {
namespace {

// The reflected CRC-32 table (polynomial 0xEDB88320), built at compile time so the
// cipher needs no set-up and keeps its own copy close at hand.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

inline std::uint32_t CrcStep(std::uint32_t v, std::uint8_t b) noexcept {
  return (v >> 8) ^ kCrcTable[(v ^ b) & 0xFFu];
}

inline void Advance(std::uint32_t& k0, std::uint32_t& k1, std::uint32_t& k2,
                    std::uint8_t p) noexcept {
  k0 = CrcStep(k0, p);
  k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
  k2 = CrcStep(k2, static_cast<std::uint8_t>(k1 >> 24));
}

inline std::uint8_t Keystream(std::uint32_t k2) noexcept {
  const std::uint32_t t = (k2 & 0xFFFFu) | 2u;
  return static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8);
}

}  // namespace

void InitZipCryptKeys(ZipCryptKeys& keys, const std::uint8_t* password, std::size_t n) noexcept {
  keys.k0 = 0x12345678u;
  keys.k1 = 0x23456789u;
  keys.k2 = 0x34567890u;
  for (std::size_t i = 0; i < n && password[i] != 0; ++i) UpdateKeys(keys, password[i]);
}

void UpdateKeys(ZipCryptKeys& keys, std::uint8_t plain) noexcept {
  Advance(keys.k0, keys.k1, keys.k2, plain);
}

std::uint8_t DecryptByte(const ZipCryptKeys& keys) noexcept { return Keystream(keys.k2); }

void ZipCryptDecrypt(ZipCryptKeys& keys, std::uint8_t* buf, std::size_t n) noexcept {
  // Locals, so the keys stay in registers instead of being stored after every byte.
  std::uint32_t k0 = keys.k0, k1 = keys.k1, k2 = keys.k2;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t p = static_cast<std::uint8_t>(buf[i] ^ Keystream(k2));
    buf[i] = p;
    Advance(k0, k1, k2, p);
  }
  keys.k0 = k0;
  keys.k1 = k1;
  keys.k2 = k2;
}

bool CheckZipCryptHeader(ZipCryptKeys& keys, const std::uint8_t* header,
                         const std::uint8_t* password, std::size_t n,
                         std::uint8_t checkByte) noexcept {
  InitZipCryptKeys(keys, password, n);
  std::uint8_t copy[kZipCryptHeaderSize];
  for (std::size_t i = 0; i < kZipCryptHeaderSize; ++i) copy[i] = header[i];
  ZipCryptDecrypt(keys, copy, kZipCryptHeaderSize);
  const bool match = copy[kZipCryptHeaderSize - 1] == checkByte;
  WipeMemory(copy, sizeof copy);
  // Keys made from a wrong password (perhaps a near miss of the right one) are not kept.
  if (!match) WipeMemory(&keys, sizeof keys);
  return match;
}

}  // namespace tobrix
