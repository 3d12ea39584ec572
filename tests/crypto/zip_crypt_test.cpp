// zip_crypt_test.cpp - the traditional cipher decrypts entries written by zip and 7z
// (with and without data descriptor) to their original bytes, in any chunking, and its
// header check accepts the right password and rejects wrong ones.
#include "codec/zip_crypt.h"

#include <sstream>

#include "tests/crypto/crypto_fixture.h"

namespace tobrix {
namespace {

using crypto_test::Bytes;
using crypto_test::FromHex;

struct TraditionalCase {
  std::string archive, expected, description;
  Bytes password;
};

std::vector<TraditionalCase> TraditionalCases() {
  std::vector<TraditionalCase> cases;
  for (const auto& line : crypto_test::ReadLines("manifest.txt")) {
    std::istringstream in(line);
    TraditionalCase c;
    std::string pw, result;
    in >> c.archive >> pw >> result >> c.expected;
    std::getline(in, c.description);
    if (c.archive.rfind("zip_", 0) != 0 && c.archive != "7z_zipcrypto.zip") continue;
    c.password = FromHex(pw);
    cases.push_back(c);
  }
  return cases;
}

Bytes ExpectedData(const std::string& name) {
  // A plain file, or the unencrypted twin archive whose entry holds the same compressed bytes.
  return name.size() > 4 && name.substr(name.size() - 4) == ".zip" ? crypto_test::StoredData(name)
                                                                   : crypto_test::ReadFixture(name);
}

TEST(ZipCrypt, DecryptsArchivesOfRealTools) {
  const auto cases = TraditionalCases();
  ASSERT_EQ(cases.size(), 4u);
  bool sawDescriptor = false, sawNone = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + c.description);
    const auto entry = crypto_test::FirstEntry(crypto_test::ReadFixture(c.archive));
    ASSERT_TRUE(entry.flags & 1);
    const bool descriptor = (entry.flags & 8) != 0;
    (descriptor ? sawDescriptor : sawNone) = true;
    ASSERT_GE(entry.data.size(), kZipCryptHeaderSize);
    ZipCryptKeys keys;
    ASSERT_TRUE(CheckZipCryptHeader(keys, entry.data.data(), c.password.data(), c.password.size(),
                                    ZipCryptCheckByte(descriptor, entry.dosTime, entry.crc)));
    // The rest in the reader's 8,192-byte chunks.
    Bytes data(entry.data.begin() + kZipCryptHeaderSize, entry.data.end());
    for (std::size_t at = 0; at < data.size(); at += 8192)
      ZipCryptDecrypt(keys, data.data() + at, std::min<std::size_t>(8192, data.size() - at));
    EXPECT_EQ(data, ExpectedData(c.expected));
  }
  EXPECT_TRUE(sawDescriptor);
  EXPECT_TRUE(sawNone);
}

TEST(ZipCrypt, ChunkingDoesNotChangeTheResult) {
  const auto entry = crypto_test::FirstEntry(crypto_test::ReadFixture("7z_zipcrypto.zip"));
  const Bytes pw{'s', 'e', 'c', 'r', 'e', 't'};
  ZipCryptKeys whole;
  InitZipCryptKeys(whole, pw.data(), pw.size());
  Bytes one = entry.data;
  ZipCryptDecrypt(whole, one.data(), one.size());
  for (std::size_t step : {1u, 3u, 12u, 4095u, 8193u}) {
    ZipCryptKeys keys;
    InitZipCryptKeys(keys, pw.data(), pw.size());
    Bytes pieces = entry.data;
    for (std::size_t at = 0; at < pieces.size(); at += step)
      ZipCryptDecrypt(keys, pieces.data() + at, std::min(step, pieces.size() - at));
    EXPECT_EQ(pieces, one) << step;
    EXPECT_EQ(keys.k0, whole.k0);
    EXPECT_EQ(keys.k1, whole.k1);
    EXPECT_EQ(keys.k2, whole.k2);
  }
  // The byte-level calls describe the same cipher.
  ZipCryptKeys keys;
  InitZipCryptKeys(keys, pw.data(), pw.size());
  for (std::size_t i = 0; i < 64; ++i) {
    const auto p = static_cast<std::uint8_t>(entry.data[i] ^ DecryptByte(keys));
    UpdateKeys(keys, p);
    EXPECT_EQ(p, one[i]) << i;
  }
}

TEST(ZipCrypt, HeaderCheckRejectsWrongPasswords) {
  const auto entry = crypto_test::FirstEntry(crypto_test::ReadFixture("zip_stored.zip"));
  const std::uint8_t check = ZipCryptCheckByte(true, entry.dosTime, entry.crc);
  const Bytes header(entry.data.begin(), entry.data.begin() + kZipCryptHeaderSize);
  ZipCryptKeys keys;
  // The check byte passes one wrong password in 256; 2,000 tries let through about 8.
  int passed = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string pw = "wrong" + std::to_string(i);
    passed += CheckZipCryptHeader(keys, header.data(), reinterpret_cast<const std::uint8_t*>(pw.data()),
                                  pw.size(), check);
  }
  EXPECT_LT(passed, 40);
  // The stored header is left as it was: the right password still passes afterwards.
  EXPECT_EQ(Bytes(entry.data.begin(), entry.data.begin() + kZipCryptHeaderSize), header);
  const std::uint8_t right[] = "secret";
  EXPECT_TRUE(CheckZipCryptHeader(keys, header.data(), right, 6, check));
  // The password ends at its terminator: bytes after a zero are not part of it.
  const std::uint8_t padded[] = {'s', 'e', 'c', 'r', 'e', 't', 0, 'x', 'y'};
  EXPECT_TRUE(CheckZipCryptHeader(keys, header.data(), padded, sizeof padded, check));
  // A prefix is a different password.
  EXPECT_FALSE(CheckZipCryptHeader(keys, header.data(), right, 5, check) &&
               CheckZipCryptHeader(keys, header.data(), right, 4, check));
}

}  // namespace
}  // namespace tobrix
