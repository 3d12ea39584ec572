// crc32.h - the reflected CRC-32 (polynomial 0xEDB88320) that checks every extracted entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tobrix {

// 256 entries; entry i is the CRC register after shifting byte i through eight steps.
using Crc32Table = std::array<std::uint32_t, 256>;

// Fills table unless it is already built (a built table has entry 1 == 0x77073096).
void BuildCrc32Table(Crc32Table& table) noexcept;

// The process-wide constant table (built at compile time; never changes).
const Crc32Table& SharedCrc32Table() noexcept;

// One byte step: (crc >> 8) ^ table[(crc ^ b) & 0xFF]. Used by the traditional cipher's
// key schedule as well.
[[nodiscard]] inline std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t b) noexcept {
  return (crc >> 8) ^ SharedCrc32Table()[(crc ^ b) & 0xFFu];
}

// Running CRC-32. Convention: the caller starts with 0xFFFFFFFF and takes the one's
// complement of the final value; nothing is inverted inside. n == 0 returns crc unchanged.
// Splitting the data over several calls gives the same result as one call. Uses the
// carry-less-multiply path when the processor has it (chosen once), the tables otherwise.
[[nodiscard]] std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n) noexcept;

// Whole-buffer CRC-32: Crc32Update(0xFFFFFFFF, data, n) inverted. Crc32("", 0) == 0.
[[nodiscard]] std::uint32_t Crc32(const void* data, std::size_t n) noexcept;

// The individual paths, same convention as Crc32Update (for tests and benchmarks).
// Byte at a time through SharedCrc32Table().
[[nodiscard]] std::uint32_t Crc32UpdateBytewise(std::uint32_t crc, const void* data, std::size_t n) noexcept;
// Eight bytes per step through eight derived tables; portable.
[[nodiscard]] std::uint32_t Crc32UpdateSliced(std::uint32_t crc, const void* data, std::size_t n) noexcept;
// True when the processor has PCLMULQDQ and SSE4.1 (probed once).
[[nodiscard]] bool Crc32ClmulAvailable() noexcept;
// Carry-less-multiply folding; call only when Crc32ClmulAvailable() is true.
[[nodiscard]] std::uint32_t Crc32UpdateClmul(std::uint32_t crc, const void* data, std::size_t n) noexcept;

}  // namespace tobrix
