// crypto_fixture.h - helpers of the cipher tests: hex, reading the generated fixtures and
// a minimal single-purpose reader of one-entry ZIP archives (central directory for flags
// and sizes, local header for where the data starts and its extra field).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tobrix::crypto_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::string FixturePath(const std::string& name) {
  return std::string(TOBRIX_CRYPTO_FIXTURES) + "/" + name;
}

inline Bytes ReadFixture(const std::string& name) {
  std::ifstream f(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> ReadLines(const std::string& name) {
  std::ifstream f(FixturePath(name));
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// The first entry of an archive: central-directory values and the entry's data.
struct ZipEntry {
  std::uint16_t flags = 0;  // central directory's general-purpose flags
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;  // local header's modification time
  std::uint32_t crc = 0;
  std::uint32_t localCrc = 0;
  Bytes localExtra;
  Bytes data;  // compressed size bytes from the local data start
};

inline ZipEntry FirstEntry(const Bytes& zip) {
  ZipEntry e;
  // End record without a comment.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(Le(zip, end, 4), 0x06054B50u);
  const std::size_t cd = Le(zip, end + 16, 4);
  EXPECT_EQ(Le(zip, cd, 4), 0x02014B50u);
  e.flags = static_cast<std::uint16_t>(Le(zip, cd + 8, 2));
  e.method = static_cast<std::uint16_t>(Le(zip, cd + 10, 2));
  e.crc = Le(zip, cd + 16, 4);
  const std::uint32_t csize = Le(zip, cd + 20, 4);
  const std::size_t local = Le(zip, cd + 42, 4);
  EXPECT_EQ(Le(zip, local, 4), 0x04034B50u);
  e.dosTime = static_cast<std::uint16_t>(Le(zip, local + 10, 2));
  e.localCrc = Le(zip, local + 14, 4);
  const std::size_t nameLength = Le(zip, local + 26, 2), extraLength = Le(zip, local + 28, 2);
  const std::size_t extraStart = local + 30 + nameLength;
  e.localExtra.assign(zip.begin() + static_cast<std::ptrdiff_t>(extraStart),
                      zip.begin() + static_cast<std::ptrdiff_t>(extraStart + extraLength));
  const std::size_t data = extraStart + extraLength;
  EXPECT_LE(data + csize, zip.size());
  e.data.assign(zip.begin() + static_cast<std::ptrdiff_t>(data),
                zip.begin() + static_cast<std::ptrdiff_t>(data + csize));
  return e;
}

// The first entry's compressed bytes of an unencrypted archive.
inline Bytes StoredData(const std::string& name) { return FirstEntry(ReadFixture(name)).data; }

}  // namespace tobrix::crypto_test
