// crc32.cpp - table paths of the CRC-32 and the one-time choice of the fastest path.
#include "codec/crc32.h"


namespace tobrix {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Slice k of the table set advances a byte that sits k bytes ahead of the register's
// low end; slice 0 is the ordinary byte table.
struct SlicedTables {
  std::uint32_t t[8][256];
};

constexpr SlicedTables MakeSlicedTables() {
  SlicedTables s{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? kPolynomial : 0u);
    s.t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (std::uint32_t i = 0; i < 256; ++i)
      s.t[k][i] = (s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFFu];
  return s;
}

constexpr SlicedTables kSliced = MakeSlicedTables();

constexpr Crc32Table MakeByteTable() {
  Crc32Table t{};
  for (int i = 0; i < 256; ++i) t[i] = kSliced.t[0][i];
  return t;
}

constexpr Crc32Table kByteTable = MakeByteTable();
static_assert(kByteTable[1] == 0x77073096u);

using UpdateFn = std::uint32_t (*)(std::uint32_t, const void*, std::size_t) noexcept;

UpdateFn ChooseUpdate() noexcept {
  return Crc32ClmulAvailable() ? &Crc32UpdateClmul : &Crc32UpdateSliced;
}

}  // namespace

void BuildCrc32Table(Crc32Table& table) noexcept {
  if (table[1] != 0) return;
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? kPolynomial : 0u);
    table[i] = c;
  }
}

const Crc32Table& SharedCrc32Table() noexcept { return kByteTable; }

std::uint32_t Crc32UpdateBytewise(std::uint32_t crc, const void* data, std::size_t n) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ kByteTable[(crc ^ p[i]) & 0xFFu];
  return crc;
}

std::uint32_t Crc32UpdateSliced(std::uint32_t crc, const void* data, std::size_t n) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n >= 8) {
    // The tables index bytes in stream order, so the words are read little-endian.
    std::uint32_t lo = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    std::uint32_t hi = static_cast<std::uint32_t>(p[4]) | (static_cast<std::uint32_t>(p[5]) << 8) |
         (static_cast<std::uint32_t>(p[6]) << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
    lo ^= crc;
    crc = kSliced.t[7][lo & 0xFF] ^ kSliced.t[6][(lo >> 8) & 0xFF] ^ kSliced.t[5][(lo >> 16) & 0xFF] ^
          kSliced.t[4][lo >> 24] ^ kSliced.t[3][hi & 0xFF] ^ kSliced.t[2][(hi >> 8) & 0xFF] ^
          kSliced.t[1][(hi >> 16) & 0xFF] ^ kSliced.t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  return Crc32UpdateBytewise(crc, p, n);
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) noexcept {
  // One-time processor probe; the choice never changes during the process.
  static const UpdateFn update = ChooseUpdate();
  if (n < 64) return Crc32UpdateSliced(crc, data, n);
  return update(crc, data, n);
}

std::uint32_t Crc32(const void* data, std::size_t n) noexcept {
  return ~Crc32Update(0xFFFFFFFFu, data, n);
}

}  // namespace tobrix
