// CRC-32: every path gives the reflected CRC-32 of ZIP, and split updates equal one update.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/crc32.h"

namespace tobrix {
namespace {

TEST(Crc32, KnownValuesAndConvention) {
  // This is the published check value of the ZIP CRC-32 for these nine digits.
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);  // an empty entry with stored CRC 0 passes
  // Crc32Update takes and returns the raw register. The caller starts it at all ones and inverts
  // the end result, while Crc32 does both itself.
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "x", 0), 0xFFFFFFFFu);
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(SharedCrc32Table()[1], 0x77073096u);
  Crc32Table t{};
  BuildCrc32Table(t);
  EXPECT_EQ(t, SharedCrc32Table());
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : std::string("123456789")) c = Crc32Byte(c, static_cast<std::uint8_t>(ch));
  EXPECT_EQ(~c, 0xCBF43926u);
}

TEST(Crc32, PathsAgreeOnLengthsAndAlignments) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(70000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  const bool clmul = Crc32ClmulAvailable();
  // The lengths sit on and beside multiples of 16 and 64, where code working in blocks hands over
  // to its tail. The longest one plus offset 5 ends at 69995, within the 70000 bytes.
  for (std::size_t n : {0u, 1u, 7u, 15u, 16u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 255u, 256u, 1000u, 4096u, 69990u}) {
    for (std::size_t off : {0u, 1u, 5u}) {
      const std::uint8_t* p = data.data() + off;
      // The bytewise path is the reference for the others. The arbitrary start value shows that
      // each path continues from a given register.
      const std::uint32_t want = Crc32UpdateBytewise(0x12345678u, p, n);
      EXPECT_EQ(Crc32UpdateSliced(0x12345678u, p, n), want) << n << "+" << off;
      EXPECT_EQ(Crc32Update(0x12345678u, p, n), want) << n << "+" << off;
      // The carry-less multiply path is called only where it is reported as available.
      if (clmul) {
        EXPECT_EQ(Crc32UpdateClmul(0x12345678u, p, n), want) << n << "+" << off;
      }
    }
  }
}

TEST(Crc32, SplitUpdatesEqualOneUpdate) {
  std::vector<std::uint8_t> data(10000);
  // The shift alters the pattern every 128 bytes; i * 31 alone would repeat every 256.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 7));
  const std::uint32_t whole = Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  for (std::size_t cut : {1u, 63u, 64u, 200u, 5000u, 9999u}) {
    std::uint32_t c = Crc32Update(0xFFFFFFFFu, data.data(), cut);
    // The register is passed on without inversion, since inverting it between the parts would
    // change the result.
    c = Crc32Update(c, data.data() + cut, data.size() - cut);
    EXPECT_EQ(c, whole) << cut;
  }
}

}  // namespace
}  // namespace tobrix
