// aes_test.cpp - AES gives the published FIPS-197 results on the table and the hardware
// path, and both paths agree on counter mode, including the carry of the counter.
#include "codec/aes.h"

#include <random>

#include "tests/crypto/crypto_fixture.h"

namespace tobrix {
namespace {

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;

std::vector<AesImpl> Paths() {
  std::vector<AesImpl> paths{AesImpl::kTable};
  if (AesHardwareAvailable()) paths.push_back(AesImpl::kBest);
  return paths;
}

struct BlockVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 Appendix C (C.1, C.2, C.3) and the Appendix B example.
const BlockVector kFips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
};

TEST(Aes, Fips197VectorsOnEveryPath) {
  for (AesImpl impl : Paths()) {
    for (const auto& v : kFips197) {
      const Bytes key = FromHex(v.key), plain = FromHex(v.plain);
      AesCipher c;
      ASSERT_TRUE(AesSetKey(c, key.data(), static_cast<unsigned>(key.size() * 8), impl));
      EXPECT_EQ(c.hardware, impl == AesImpl::kBest);
      EXPECT_EQ(c.rounds, static_cast<int>(key.size() / 4 + 6));
      // Several copies in one call: the hardware path takes 8 blocks at a time.
      Bytes in;
      for (int i = 0; i < 11; ++i) in.insert(in.end(), plain.begin(), plain.end());
      Bytes out(in.size());
      AesEncryptBlocks(c, in.data(), in.size(), out.data());
      for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ToHex(out.data() + 16 * i, 16), v.cipher) << v.key << " block " << i;
      // In place.
      AesEncryptBlock(c, in.data(), in.data());
      EXPECT_EQ(ToHex(in.data(), 16), v.cipher);
    }
  }
}

TEST(Aes, KeyExpansionLastRoundKey) {
  // FIPS-197 Appendix A.1 and A.3: the last four words of the expansion.
  struct {
    const char* key;
    const char* last;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "e98ba06f448c773c8ecc720401002202"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "fe4890d1e6188d0b046df344706c631e"},
  };
  for (const auto& v : cases) {
    const Bytes key = FromHex(v.key);
    AesCipher c;
    ASSERT_TRUE(AesSetKey(c, key.data(), static_cast<unsigned>(key.size() * 8), AesImpl::kTable));
    EXPECT_EQ(ToHex(c.roundKeys + 16 * c.rounds, 16), v.last);
  }
}

TEST(Aes, OtherKeyLengthsAreRefused) {
  const std::uint8_t key[32] = {};
  for (unsigned bits : {0u, 64u, 127u, 160u, 512u}) {
    AesCipher c;
    EXPECT_FALSE(AesSetKey(c, key, bits));
    EXPECT_EQ(c.rounds, 0);
    // An unkeyed cipher leaves the data alone instead of reading missing round keys.
    std::uint8_t block[16] = {1, 2, 3};
    AesEncryptBlock(c, block, block);
    EXPECT_EQ(block[0], 1);
  }
}

TEST(Aes, CounterModePathsAgreeAndCarry) {
  std::mt19937 rng(197);
  // Counters chosen to carry out of byte 0, out of the low 64 bits, and to wrap around.
  const Bytes starts[] = {
      Bytes(16, 0),
      FromHex("fdffffffffffffff0000000000000000"),
      FromHex("f0ffffffffffffffff00000000000000"),
      FromHex("fcffffffffffffffffffffffffffffff"),
  };
  for (std::size_t keyBytes : {16u, 24u, 32u}) {
    Bytes key(keyBytes);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (const Bytes& start : starts) {
      for (std::size_t blocks : {1u, 7u, 8u, 9u, 17u, 100u}) {
        Bytes data(16 * blocks);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        // Reference: one block at a time through the table path.
        AesCipher table;
        ASSERT_TRUE(AesSetKey(table, key.data(), static_cast<unsigned>(keyBytes * 8), AesImpl::kTable));
        Bytes expected = data, counter = start, block(16);
        for (std::size_t i = 0; i < blocks; ++i) {
          for (int j = 0; j < 16 && ++counter[static_cast<std::size_t>(j)] == 0; ++j) {
          }
          AesEncryptBlock(table, counter.data(), block.data());
          for (int j = 0; j < 16; ++j) expected[16 * i + static_cast<std::size_t>(j)] ^= block[static_cast<std::size_t>(j)];
        }
        for (AesImpl impl : Paths()) {
          AesCipher c;
          ASSERT_TRUE(AesSetKey(c, key.data(), static_cast<unsigned>(keyBytes * 8), impl));
          Bytes got = data, ctr = start, ks(16);
          AesCtrXorBlocks(c, ctr.data(), got.data(), blocks, ks.data());
          EXPECT_EQ(got, expected) << "blocks " << blocks << " start " << ToHex(start);
          EXPECT_EQ(ctr, counter);
          EXPECT_EQ(ks, block);
        }
      }
    }
  }
}

TEST(Aes, CounterIsLittleEndianAndStartsAfterIncrement) {
  // Counter zero: the first block uses the encryption of the value 1 (byte 0 = 1).
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f");
  for (AesImpl impl : Paths()) {
    AesCipher c;
    ASSERT_TRUE(AesSetKey(c, key.data(), 128, impl));
    Bytes one(16, 0);
    one[0] = 1;
    Bytes expected(16);
    AesEncryptBlock(c, one.data(), expected.data());
    Bytes counter(16, 0), data(16, 0);
    AesCtrXorBlocks(c, counter.data(), data.data(), 1);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(counter, one);
  }
}

}  // namespace
}  // namespace tobrix
