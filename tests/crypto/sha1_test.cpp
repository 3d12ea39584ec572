// sha1_test.cpp - SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 give the published results
// (FIPS 180-4, RFC 2202, RFC 6070), streaming equals one-shot, and every vector
// compression and PBKDF2 lane set agrees with the scalar reference.
#include "codec/sha1.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/crypto/crypto_fixture.h"

namespace tobrix {
namespace {

using crypto_test::Ascii;
using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;

std::string Digest(const Bytes& m) {
  std::uint8_t out[20];
  Sha1Digest(m.data(), m.size(), out);
  return ToHex(out, 20);
}

struct HashVector {
  Bytes message;
  const char* digest;
};

std::vector<HashVector> Fips180Vectors() {
  return {
      {Ascii("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Ascii("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Bytes(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
}

TEST(Sha1, PublishedDigests) {
  for (const auto& v : Fips180Vectors()) EXPECT_EQ(Digest(v.message), v.digest);
}

TEST(Sha1, SplitUpdatesAndReuseGiveTheSameDigest) {
  std::mt19937 rng(1804);
  Sha1 sha;  // one context for everything: Final leaves it ready again
  for (const auto& v : Fips180Vectors()) {
    for (int round = 0; round < 20; ++round) {
      std::size_t at = 0;
      while (at < v.message.size()) {
        // Pieces of 0 to 130 bytes, across block and padding boundaries.
        const std::size_t piece = std::min<std::size_t>(rng() % 131, v.message.size() - at);
        Sha1Update(sha, v.message.data() + at, piece);
        at += piece;
      }
      std::uint8_t out[20];
      Sha1Final(sha, out);
      EXPECT_EQ(ToHex(out, 20), v.digest) << "round " << round;
      if (v.message.size() > 200000) break;  // one split of the million bytes is enough
    }
  }
  // Lengths around the padding edge (55, 56, 63, 64, 119, 120 bytes): one-shot equals
  // byte-by-byte.
  for (std::size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    Bytes m(n);
    for (auto& b : m) b = static_cast<std::uint8_t>(rng());
    for (std::size_t i = 0; i < n; ++i) Sha1Update(sha, &m[i], 1);
    std::uint8_t out[20];
    Sha1Final(sha, out);
    EXPECT_EQ(ToHex(out, 20), Digest(m)) << n;
  }
}

// The vector-schedule compressions against the scalar one: random chaining words and
// messages of 1 to 40 blocks and a few long runs, from unaligned addresses, each run
// ending at the end of its allocation so that a read past the input is caught under
// AddressSanitizer.
TEST(Sha1, VectorCompressionsAgreeWithScalar) {
  std::vector<Sha1Impl> impls{Sha1Impl::kBest};
  if (Sha1ImplAvailable(Sha1Impl::kSsse3)) impls.push_back(Sha1Impl::kSsse3);
  if (Sha1ImplAvailable(Sha1Impl::kAvx2)) impls.push_back(Sha1Impl::kAvx2);
  if (Sha1ImplAvailable(Sha1Impl::kAvx512)) impls.push_back(Sha1Impl::kAvx512);
  std::mt19937 rng(18041);
  std::vector<std::size_t> counts;
  for (std::size_t n = 1; n <= 40; ++n) counts.push_back(n);
  for (std::size_t n : {127u, 128u, 129u, 1000u}) counts.push_back(n);
  for (std::size_t count : counts) {
    const std::size_t offset = rng() % 16;
    Bytes buffer(offset + count * kSha1BlockSize);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
    std::uint32_t start[5];
    for (auto& w : start) w = static_cast<std::uint32_t>(rng());
    std::uint32_t expected[5];
    std::copy(start, start + 5, expected);
    Sha1Compress(expected, buffer.data() + offset, count);
    for (Sha1Impl impl : impls) {
      std::uint32_t h[5];
      std::copy(start, start + 5, h);
      Sha1CompressWith(impl, h, buffer.data() + offset, count);
      EXPECT_TRUE(std::equal(h, h + 5, expected)) << count << " blocks, impl " << static_cast<int>(impl);
    }
  }
  // Zero blocks change nothing.
  for (Sha1Impl impl : impls) {
    std::uint32_t h[5] = {1, 2, 3, 4, 5};
    Sha1CompressWith(impl, h, nullptr, 0);
    EXPECT_EQ(h[0] + h[1] + h[2] + h[3] + h[4], 15u);
  }
}

struct MacVector {
  Bytes key;
  Bytes data;
  const char* mac;
};

std::vector<MacVector> Rfc2202() {
  return {
      {Bytes(20, 0x0b), Ascii("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Ascii("Jefe"), Ascii("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), Ascii("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), Ascii("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xaa), Ascii("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
}

TEST(HmacSha1, Rfc2202Vectors) {
  for (const auto& v : Rfc2202()) {
    HmacSha1 mac;
    HmacSha1Init(mac, v.key.data(), v.key.size());
    HmacSha1Update(mac, v.data.data(), v.data.size());
    std::uint8_t out[20];
    HmacSha1Final(mac, out, 20);
    EXPECT_EQ(ToHex(out, 20), v.mac);
    EXPECT_LE(mac.keyLength, 64u);
  }
}

TEST(HmacSha1, TruncationAndOuterCache) {
  const auto vectors = Rfc2202();
  for (const auto& v : vectors) {
    HmacSha1 base;
    HmacSha1Init(base, v.key.data(), v.key.size());
    HmacSha1OuterCache cache;
    // The first final fills the cache, the later ones start from it; all give the MAC.
    for (int i = 0; i < 3; ++i) {
      HmacSha1 mac = base;
      HmacSha1Update(mac, v.data.data(), v.data.size());
      std::uint8_t out[20] = {};
      HmacSha1Final(mac, out, 12, &cache);
      EXPECT_TRUE(cache.valid);
      EXPECT_EQ(ToHex(out, 12), std::string(v.mac).substr(0, 24)) << "final " << i;
      EXPECT_EQ(out[12], 0) << "wrote past the asked length";
    }
  }
  // A cache filled for one key gives that key's outer state: a different message under
  // the same key still authenticates.
  HmacSha1 base;
  HmacSha1Init(base, vectors[1].key.data(), vectors[1].key.size());
  HmacSha1OuterCache cache;
  HmacSha1 first = base;
  HmacSha1Update(first, "x", 1);
  std::uint8_t out[20];
  HmacSha1Final(first, out, 20, &cache);
  HmacSha1 second = base;
  HmacSha1Update(second, vectors[1].data.data(), vectors[1].data.size());
  HmacSha1Final(second, out, 20, &cache);
  EXPECT_EQ(ToHex(out, 20), vectors[1].mac);
}

std::vector<Pbkdf2Lanes> AllLanes() {
  std::vector<Pbkdf2Lanes> lanes{Pbkdf2Lanes::kScalar, Pbkdf2Lanes::kBest};
  if (Pbkdf2LanesAvailable(Pbkdf2Lanes::kSse2)) lanes.push_back(Pbkdf2Lanes::kSse2);
  if (Pbkdf2LanesAvailable(Pbkdf2Lanes::kAvx2)) lanes.push_back(Pbkdf2Lanes::kAvx2);
  if (Pbkdf2LanesAvailable(Pbkdf2Lanes::kAvx512)) lanes.push_back(Pbkdf2Lanes::kAvx512);
  return lanes;
}

Bytes Derive(const Bytes& pw, const Bytes& salt, std::uint32_t iterations, std::size_t n, Pbkdf2Lanes lanes) {
  Bytes out(n + 1, 0xEE);  // one guard byte
  Pbkdf2HmacSha1(pw.data(), pw.size(), salt.data(), salt.size(), iterations, out.data(), n, lanes);
  EXPECT_EQ(out[n], 0xEE) << "wrote past the output";
  out.pop_back();
  return out;
}

TEST(Pbkdf2, Rfc6070VectorsOnEveryLaneSet) {
  struct {
    Bytes pw, salt;
    std::uint32_t iterations;
    const char* key;
  } cases[] = {
      {Ascii("password"), Ascii("salt"), 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {Ascii("password"), Ascii("salt"), 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {Ascii("password"), Ascii("salt"), 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {Ascii("passwordPASSWORDpassword"), Ascii("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {Bytes{'p', 'a', 's', 's', 0, 'w', 'o', 'r', 'd'}, Bytes{'s', 'a', 0, 'l', 't'}, 4096,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (Pbkdf2Lanes lanes : AllLanes()) {
    for (const auto& c : cases) {
      const Bytes expected = FromHex(c.key);
      EXPECT_EQ(ToHex(Derive(c.pw, c.salt, c.iterations, expected.size(), lanes)), c.key)
          << "lanes " << static_cast<int>(lanes);
    }
  }
}

// Expected values computed by Python's hashlib.pbkdf2_hmac when the fixtures are built
// (lengths 34, 50, 66 of the AES entries, and up to ten output blocks).
TEST(Pbkdf2, OutputLengthsAgainstHashlib) {
  const auto lines = crypto_test::ReadLines("pbkdf2.txt");
  ASSERT_FALSE(lines.empty());
  for (Pbkdf2Lanes lanes : AllLanes()) {
    for (const auto& line : lines) {
      std::istringstream in(line);
      std::string pw, salt, key;
      std::uint32_t iterations = 0;
      std::size_t n = 0;
      in >> pw >> salt >> iterations >> n >> key;
      EXPECT_EQ(ToHex(Derive(FromHex(pw), FromHex(salt), iterations, n, lanes)), key)
          << line.substr(0, 60) << " lanes " << static_cast<int>(lanes);
    }
  }
}

TEST(Pbkdf2, LanesAgreeWithScalar) {
  std::mt19937 rng(8018);
  for (int round = 0; round < 40; ++round) {
    Bytes pw(rng() % 90), salt(rng() % 70);
    for (auto& b : pw) b = static_cast<std::uint8_t>(rng());
    for (auto& b : salt) b = static_cast<std::uint8_t>(rng());
    const std::uint32_t iterations = 1 + rng() % 40;
    const std::size_t n = 1 + rng() % 230;  // 1 to 12 blocks
    const Bytes reference = Derive(pw, salt, iterations, n, Pbkdf2Lanes::kScalar);
    for (Pbkdf2Lanes lanes : AllLanes())
      EXPECT_EQ(Derive(pw, salt, iterations, n, lanes), reference) << "lanes " << static_cast<int>(lanes);
  }
}

TEST(Pbkdf2, ZeroIterationsCountAsOne) {
  const Bytes pw = Ascii("password"), salt = Ascii("salt");
  EXPECT_EQ(ToHex(Derive(pw, salt, 0, 20, Pbkdf2Lanes::kBest)), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
}

}  // namespace
}  // namespace tobrix
