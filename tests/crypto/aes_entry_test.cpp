// aes_entry_test.cpp - the AES entry layer decrypts and authenticates entries written by
// 7z and by an independent builder (all strengths, stored and Deflate, AE-1 and AE-2),
// and gives the right result for a wrong password, damaged data or code, a bad strength
// and an entry too short for its code.
#include "codec/aes_entry.h"

#include <cstring>
#include <random>
#include <sstream>

#include "tests/crypto/crypto_fixture.h"

namespace tobrix {
namespace {

using crypto_test::Bytes;
using crypto_test::FromHex;

struct AesCase {
  std::string archive, result, expected, description;
  Bytes password;
};

std::vector<AesCase> AesCases() {
  std::vector<AesCase> cases;
  for (const auto& line : crypto_test::ReadLines("manifest.txt")) {
    std::istringstream in(line);
    AesCase c;
    std::string pw;
    in >> c.archive >> pw >> c.result >> c.expected;
    std::getline(in, c.description);
    if (c.archive.find("aes") == std::string::npos && c.archive.rfind("py_", 0) != 0) continue;
    c.password = FromHex(pw);
    cases.push_back(c);
  }
  return cases;
}

// The 0x9901 record of an extra field.
struct AesField {
  bool found = false;
  int version = 0, strength = 0, method = 0;
  std::string vendor;
};

AesField FindAesField(const Bytes& extra) {
  AesField f;
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint32_t id = crypto_test::Le(extra, at, 2), size = crypto_test::Le(extra, at + 2, 2);
    if (id == 0x9901 && size >= 7 && at + 4 + size <= extra.size()) {
      f.found = true;
      f.version = static_cast<int>(crypto_test::Le(extra, at + 4, 2));
      f.vendor = std::string(extra.begin() + static_cast<std::ptrdiff_t>(at + 6),
                             extra.begin() + static_cast<std::ptrdiff_t>(at + 8));
      f.strength = extra[at + 8];
      f.method = static_cast<int>(crypto_test::Le(extra, at + 9, 2));
    }
    at += 4 + size;
  }
  return f;
}

// Bitwise CRC-32, only to show what an AE-1 entry's CRC test sees.
std::uint32_t Crc32(const Bytes& b) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t x : b) {
    c ^= x;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

Bytes ExpectedData(const std::string& name) {
  if (name == "-") return Bytes();
  return name.size() > 4 && name.substr(name.size() - 4) == ".zip" ? crypto_test::StoredData(name)
                                                                   : crypto_test::ReadFixture(name);
}

// An entry split as the reader hands it over: what remains of the first 8,192-byte block
// after the headers, then whole blocks.
struct SplitEntry {
  AesField field;
  Bytes salt, verifier, data, code;
  std::uint32_t crc = 0;
};

SplitEntry Split(const std::string& archive) {
  const auto entry = crypto_test::FirstEntry(crypto_test::ReadFixture(archive));
  SplitEntry s;
  EXPECT_EQ(entry.method, 99);
  s.field = FindAesField(entry.localExtra);
  s.crc = entry.crc;
  const std::size_t header = AesEntryDecryptor::HeaderSize(s.field.strength);
  if (header == 0 || entry.data.size() < header) return s;
  auto at = entry.data.begin();
  s.salt.assign(at, at + static_cast<std::ptrdiff_t>(header - 2));
  s.verifier.assign(at + static_cast<std::ptrdiff_t>(header - 2), at + static_cast<std::ptrdiff_t>(header));
  const std::size_t rest = entry.data.size() - header;
  const std::size_t dataSize = rest >= AesEntryDecryptor::kMacSize ? rest - AesEntryDecryptor::kMacSize : rest;
  s.data.assign(at + static_cast<std::ptrdiff_t>(header), at + static_cast<std::ptrdiff_t>(header + dataSize));
  s.code.assign(at + static_cast<std::ptrdiff_t>(header + dataSize), entry.data.end());
  return s;
}

void DecryptLikeTheReader(AesEntryDecryptor& d, Bytes& data, std::size_t firstChunk) {
  std::size_t at = std::min(firstChunk, data.size());
  d.Decrypt(data.data(), at);
  for (; at < data.size(); at += 8192) d.Decrypt(data.data() + at, std::min<std::size_t>(8192, data.size() - at));
}

std::vector<AesImpl> Paths() {
  std::vector<AesImpl> paths{AesImpl::kTable};
  if (AesHardwareAvailable()) paths.push_back(AesImpl::kBest);
  return paths;
}

TEST(AesEntry, FixturesGiveTheirResults) {
  const auto cases = AesCases();
  ASSERT_GE(cases.size(), 15u);
  for (AesImpl impl : Paths()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.archive + c.description);
      const SplitEntry s = Split(c.archive);
      ASSERT_TRUE(s.field.found);
      EXPECT_EQ(s.field.vendor, "AE");
      AesEntryDecryptor d;
      if (c.result == "strength") {
        // Nothing can be derived: salt, key and output lengths all follow from the strength.
        const Bytes salt(16, 0), verifier(2, 0);
        EXPECT_EQ(d.TryPassword(s.field.strength, c.password.data(), c.password.size(), salt.data(),
                                verifier.data(), impl),
                  AesEntryResult::kBadStrength);
        EXPECT_FALSE(d.Keyed());
        continue;
      }
      ASSERT_EQ(d.TryPassword(s.field.strength, c.password.data(), c.password.size(), s.salt.data(),
                              s.verifier.data(), impl),
                AesEntryResult::kOk);
      EXPECT_TRUE(d.Keyed());
      if (c.result == "short") {
        EXPECT_EQ(AesEntryDecryptor::CheckDataLength(static_cast<std::int64_t>(s.data.size())),
                  AesEntryResult::kTooShort);
        continue;
      }
      EXPECT_EQ(AesEntryDecryptor::CheckDataLength(static_cast<std::int64_t>(s.data.size() + s.code.size())),
                AesEntryResult::kOk);
      ASSERT_EQ(s.code.size(), AesEntryDecryptor::kMacSize);
      Bytes data = s.data;
      DecryptLikeTheReader(d, data, 8192 - 100);
      const AesEntryResult mac = d.CheckMac(s.code.data());
      EXPECT_FALSE(d.Keyed());
      if (c.result == "mac") {
        EXPECT_EQ(mac, AesEntryResult::kMacMismatch);
        continue;
      }
      EXPECT_EQ(mac, AesEntryResult::kOk);
      if (s.field.method == 0) {
        EXPECT_EQ(data, ExpectedData(c.expected));
      } else {
        EXPECT_EQ(s.field.method, 8);
        EXPECT_EQ(data, ExpectedData(c.expected)) << "Deflate stream differs from the unencrypted twin";
      }
      if (s.field.version == 1) {
        // AE-1 keeps its CRC-32, which the engine still tests after the code matched.
        EXPECT_EQ(Crc32(data) == s.crc, c.result == "ok");
      } else {
        EXPECT_EQ(s.crc, 0u);
      }
    }
  }
}

TEST(AesEntry, WrongPasswordIsCaughtByVerifierOrCode) {
  const std::string archives[] = {"7z_aes128_stored.zip", "7z_aes192_deflate.zip", "py_ae2_s3.zip", "py_ae1_s3.zip"};
  // cp1252 bytes of the UTF-8 password of the py_ fixtures: the encoding matters.
  const Bytes wrong[] = {crypto_test::Ascii("Pa55-129"), crypto_test::Ascii(""),
                         FromHex("70e47373777f726480"), crypto_test::Ascii("correct horse ")};
  for (const auto& archive : archives) {
    const SplitEntry s = Split(archive);
    for (const auto& pw : wrong) {
      AesEntryDecryptor d;
      const AesEntryResult r = d.TryPassword(s.field.strength, pw.data(), pw.size(), s.salt.data(), s.verifier.data());
      if (r == AesEntryResult::kOk) {
        // One wrong password in 65,536 matches the verifier: the code must catch it.
        Bytes data = s.data;
        d.Decrypt(data.data(), data.size());
        EXPECT_EQ(d.CheckMac(s.code.data()), AesEntryResult::kMacMismatch) << archive;
      } else {
        EXPECT_EQ(r, AesEntryResult::kWrongPassword) << archive;
        EXPECT_FALSE(d.Keyed());
        // A failed try leaves nothing to decrypt with.
        Bytes data = s.data;
        d.Decrypt(data.data(), data.size());
        EXPECT_EQ(data, s.data);
        EXPECT_EQ(d.CheckMac(s.code.data()), AesEntryResult::kMacMismatch);
      }
    }
  }
}

TEST(AesEntry, ChunkSplitsAndPathsGiveTheSameBytes) {
  const SplitEntry s = Split("py_ae2_s1.zip");
  const Bytes plain = crypto_test::ReadFixture("plain.bin");
  const Bytes pw = FromHex("70c3a4737377c3b67264e282ac");
  for (AesImpl impl : Paths()) {
    for (std::size_t step : {1u, 15u, 16u, 17u, 31u, 4096u + 5u, 65536u}) {
      AesEntryDecryptor d;
      ASSERT_EQ(d.TryPassword(1, pw.data(), pw.size(), s.salt.data(), s.verifier.data(), impl), AesEntryResult::kOk);
      Bytes data = s.data;
      // Uneven pieces: step, then one byte, then step again, so partial keystream
      // blocks carry across calls.
      for (std::size_t at = 0, i = 0; at < data.size(); ++i) {
        const std::size_t piece = std::min(i % 2 ? std::size_t{1} : step, data.size() - at);
        d.Decrypt(data.data() + at, piece);
        at += piece;
      }
      EXPECT_EQ(data, plain) << "step " << step;
      EXPECT_EQ(d.CheckMac(s.code.data()), AesEntryResult::kOk) << "step " << step;
    }
  }
}

// The hardware path MACs and decrypts whole 64-byte blocks in one pass and the rest
// separately; the table path does everything separately. Random messages and random
// pieces, for every strength, give both the same bytes and the same code.
TEST(AesEntry, OnePassAndSeparatePathsAgree) {
  if (!AesHardwareAvailable()) GTEST_SKIP() << "no AES instructions";
  std::mt19937 rng(2104);
  for (int round = 0; round < 60; ++round) {
    const int strength = 1 + round % 3;
    Bytes pw(1 + rng() % 20), salt(AesEntryDecryptor::SaltSize(strength)), message(rng() % 3000);
    for (Bytes* b : {&pw, &salt, &message})
      for (auto& x : *b) x = static_cast<std::uint8_t>(rng());
    std::vector<std::size_t> pieces;
    for (std::size_t left = message.size(); left > 0;) {
      const std::size_t piece = std::min<std::size_t>(left, round % 2 ? 1 + rng() % 300 : 64 * (1 + rng() % 8));
      pieces.push_back(piece);
      left -= piece;
    }
    Bytes out[2], code[2];
    const AesImpl impls[2] = {AesImpl::kTable, AesImpl::kBest};
    for (int i = 0; i < 2; ++i) {
      AesEntryDecryptor d;
      std::uint8_t verifier[2];
      ASSERT_TRUE(d.DeriveKeys(strength, pw.data(), pw.size(), salt.data(), verifier, impls[i]));
      out[i] = message;
      std::size_t at = 0;
      for (std::size_t piece : pieces) {
        d.Decrypt(out[i].data() + at, piece);
        at += piece;
      }
      code[i].resize(AesEntryDecryptor::kMacSize);
      d.FinishMac(code[i].data());
    }
    EXPECT_EQ(out[1], out[0]) << "round " << round << ", strength " << strength;
    EXPECT_EQ(code[1], code[0]) << "round " << round << ", strength " << strength;
  }
}

TEST(AesEntry, KeysAreRederivedAndWiped) {
  const SplitEntry s = Split("py_ae1_s3.zip");
  const Bytes pw = crypto_test::Ascii("correct horse");
  const Bytes plain = crypto_test::ReadFixture("plain.bin");
  AesEntryDecryptor d;
  // A second try with the same password restarts the counter and the MAC.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(d.TryPassword(3, pw.data(), pw.size(), s.salt.data(), s.verifier.data()), AesEntryResult::kOk);
    Bytes data(s.data.begin(), s.data.begin() + 100);
    d.Decrypt(data.data(), data.size());
    EXPECT_EQ(data, Bytes(plain.begin(), plain.begin() + 100));
  }
  // The MAC is finished once; afterwards it gives zeros until the next derivation.
  std::uint8_t code[10], again[10];
  d.FinishMac(code);
  d.FinishMac(again);
  EXPECT_EQ(Bytes(again, again + 10), Bytes(10, 0));
  EXPECT_NE(Bytes(code, code + 10), Bytes(10, 0));
  // After the final check and after Wipe every byte of the decryptor is zero.
  ASSERT_EQ(d.TryPassword(3, pw.data(), pw.size(), s.salt.data(), s.verifier.data()), AesEntryResult::kOk);
  (void)d.CheckMac(s.code.data());
  Bytes raw(sizeof d);
  std::memcpy(raw.data(), static_cast<const void*>(&d), sizeof d);
  EXPECT_EQ(raw, Bytes(sizeof d, 0));
  ASSERT_EQ(d.TryPassword(3, pw.data(), pw.size(), s.salt.data(), s.verifier.data()), AesEntryResult::kOk);
  d.Wipe();
  std::memcpy(raw.data(), static_cast<const void*>(&d), sizeof d);
  EXPECT_EQ(raw, Bytes(sizeof d, 0));
}

TEST(AesEntry, SizesPerStrength) {
  // Salt, key and header lengths; anything outside 1 to 3 has none.
  const struct {
    int strength;
    std::size_t salt, key;
  } table[] = {{1, 8, 16}, {2, 12, 24}, {3, 16, 32}, {0, 0, 0}, {4, 0, 0}, {-1, 0, 0}, {255, 0, 0}};
  for (const auto& t : table) {
    EXPECT_EQ(AesEntryDecryptor::SaltSize(t.strength), t.salt) << t.strength;
    EXPECT_EQ(AesEntryDecryptor::KeySize(t.strength), t.key) << t.strength;
    EXPECT_EQ(AesEntryDecryptor::HeaderSize(t.strength), t.salt ? t.salt + 2 : 0) << t.strength;
  }
  EXPECT_EQ(AesEntryDecryptor::CheckDataLength(9), AesEntryResult::kTooShort);
  EXPECT_EQ(AesEntryDecryptor::CheckDataLength(-1), AesEntryResult::kTooShort);
  EXPECT_EQ(AesEntryDecryptor::CheckDataLength(10), AesEntryResult::kOk);
}

}  // namespace
}  // namespace tobrix
