// records_test.cpp - extra-field parsers, time conversions, the folder test and volume
// names decode exactly the bytes they are given and nothing past them.
#include <gtest/gtest.h>

#include "engine/entry_metadata.h"
#include "engine/volumes.h"
#include "engine/zip_records.h"
#include "tests/engine/engine_fixtures.h"

namespace tobrix {
namespace {

using test::Le16;
using test::Le32;
using test::Le64;

// The pointer reaches into s's own buffer, so s must outlive its use. That is why the tests keep
// each area in a named string and do not pass a temporary. The length travels separately, since
// the data may hold zero bytes.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The size counts the data alone, without the four bytes of tag and size: Field(0x1234, "ab") is 6
// bytes long and stores 2. The cast keeps 16 bits, so data must stay below 65536 bytes for the
// field to be well formed.
std::string Field(std::uint16_t tag, const std::string& data) { return Le16(tag) + Le16(static_cast<std::uint16_t>(data.size())) + data; }

TEST(Zip64Field, ReadsOnlyEscapedValuesInOrder) {
  struct Case {
    const char* what;
    Zip64Values in;
    bool local;
    std::string data;
    Zip64Values out;
    int result;
  };
  const std::uint64_t big = 0x123456789ull;
  // Values are stored in the order uncompressed, compressed, offset, disk, and one without its
  // escape takes no room. In the first row the eight bytes therefore belong to the compressed
  // size, although it is the second value. In the last row two escapes need 16 bytes and only 8
  // are there: the first becomes 1, the second stays, and the result is 2.
  const Case cases[] = {
      {"compressed only: read from offset 4", {10, kEscape32, 5, 0}, false, Le64(big), {10, big, 5, 0}, 0},
      {"all four", {kEscape32, kEscape32, kEscape32, kEscape16}, false, Le64(1) + Le64(2) + Le64(3) + Le32(7), {1, 2, 3, 7}, 0},
      {"local ignores offset", {kEscape32, 4, kEscape32, 0}, true, Le64(9) + Le64(8), {9, 4, kEscape32, 0}, 0},
      {"local without escapes ignores the field", {3, 4, 0, 0}, true, Le64(9) + Le64(8), {3, 4, 0, 0}, 0},
      {"too short keeps the escape", {kEscape32, kEscape32, 0, 0}, false, Le64(1), {1, kEscape32, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    const std::string area = Field(kTagZip64, c.data);
    // The parser updates its argument in place, so each row works on a copy and the const table
    // stays intact.
    Zip64Values v = c.in;
    bool zip64 = false;
    EXPECT_EQ(ParseZip64Field(Bytes(area), area.size(), c.local, v, zip64), c.result) << c.what;
    // Expected in every row, even where no value is taken or the field is too short: the flag
    // tells that the field is there, not that it was used.
    EXPECT_TRUE(zip64) << c.what;
    EXPECT_EQ(v.uncompressedSize, c.out.uncompressedSize) << c.what;
    EXPECT_EQ(v.compressedSize, c.out.compressedSize) << c.what;
    EXPECT_EQ(v.localHeaderOffset, c.out.localHeaderOffset) << c.what;
    EXPECT_EQ(v.diskStart, c.out.diskStart) << c.what;
  }
}

TEST(ExtraFieldWalk, StopsAtAFieldRunningPastTheArea) {
  // A well-formed field, then one whose size claims more than remains, then a third.
  const std::string area = Field(0x1234, "ab") + Le16(kTagZip64) + Le16(40) + Le64(5) + Field(kTagZip64, Le64(6));
  // The second field claims 40 bytes while 20 remain, 8 of its own and 12 of the third field. The
  // escape must survive, which shows that neither the 5 nor the 6 behind it was read.
  Zip64Values v{kEscape32, 0, 0, 0};
  bool zip64 = false;
  // The result is 0, not the 2 of a field that is too short for its escapes: a field that runs
  // past the area counts as absent.
  EXPECT_EQ(ParseZip64Field(Bytes(area), area.size(), true, v, zip64), 0);
  EXPECT_FALSE(zip64);
  EXPECT_EQ(v.uncompressedSize, kEscape32);
  EXPECT_FALSE(HasExtraField(Bytes(area), area.size(), kTagZip64));
  EXPECT_TRUE(HasExtraField(Bytes(area), area.size(), 0x1234));
  // An entry without extra data may come as a null pointer with size 0.
  EXPECT_FALSE(HasExtraField(nullptr, 0, 0x1234));
}

TEST(UnicodePathField, NeedsVersionOneAndTheRawNameCrc) {
  const std::string raw = "name.txt";
  const std::uint32_t crc = test::TestCrc32(raw);
  const std::string good = Field(kTagUnicodePath, std::string("\x01", 1) + Le32(crc) + "n\xC3\xA4me.txt");
  const std::string wrongCrc = Field(kTagUnicodePath, std::string("\x01", 1) + Le32(crc ^ 1) + "other");
  const std::string wrongVersion = Field(kTagUnicodePath, std::string("\x02", 1) + Le32(crc) + "other");
  std::uint8_t out[64];
  EXPECT_FALSE(ParseUnicodePathField(Bytes(wrongCrc), wrongCrc.size(), crc, out, sizeof out));
  EXPECT_FALSE(ParseUnicodePathField(Bytes(wrongVersion), wrongVersion.size(), crc, out, sizeof out));
  // A field that fails its check must not end the search: the good one behind it still has to be
  // found.
  const std::string both = wrongCrc + good;
  ASSERT_TRUE(ParseUnicodePathField(Bytes(both), both.size(), crc, out, sizeof out));
  EXPECT_STREQ(reinterpret_cast<char*>(out), "n\xC3\xA4me.txt");
  // Room for three bytes and the terminator: the name is cut to "n" and the two bytes of the
  // umlaut, and the call still succeeds.
  std::uint8_t small[4];
  ASSERT_TRUE(ParseUnicodePathField(Bytes(good), good.size(), crc, small, sizeof small));
  EXPECT_STREQ(reinterpret_cast<char*>(small), "n\xC3\xA4");
}

TEST(AesField, AcceptsOnlyVendorAeWithStrengthOneToThree) {
  // Seven bytes of data: version, vendor, one byte of strength and the real method that stands
  // behind 99.
  auto aes = [](std::uint16_t version, int strength, std::uint16_t method) {
    return Field(kTagAes, Le16(version) + "AE" + std::string(1, static_cast<char>(strength)) + Le16(method));
  };
  struct Case {
    const char* what;
    std::string area;
    std::uint16_t method;
    bool isAes;
    std::uint16_t realMethod;
    bool ae1;
    int strength;
  };
  const Case cases[] = {
      {"AE-2 256-bit deflate", aes(2, 3, 8), 99, true, 8, false, 3},
      {"AE-1 128-bit stored", aes(1, 1, 0), 99, true, 0, true, 1},
      {"strength 0 keeps 99", aes(2, 0, 8), 99, false, 99, false, 0},
      {"strength 4 keeps 99", aes(2, 4, 8), 99, false, 99, false, 0},
      {"method not 99 ignores the field", aes(2, 3, 8), 8, false, 8, false, 0},
      {"no field keeps 99", "", 99, false, 99, false, 0},
      {"later bad strength changes nothing", aes(1, 2, 8) + aes(2, 4, 0), 99, true, 8, true, 2},
  };
  for (const Case& c : cases) {
    // Goes in as the header's method and comes out as the real one, but only if the field is
    // accepted; otherwise it must keep its value.
    std::uint16_t method = c.method;
    AesFieldInfo info;
    EXPECT_EQ(ParseAesField(Bytes(c.area), c.area.size(), method, info), c.isAes) << c.what;
    EXPECT_EQ(method, c.realMethod) << c.what;
    EXPECT_EQ(info.ae1, c.ae1) << c.what;
    EXPECT_EQ(info.strength, c.strength) << c.what;
  }
}

TEST(TimeFields, LaterFieldsOverwriteEarlierOnes) {
  // The times are stored as modification, access, creation in units of 100 ns, while EngineTime
  // counts nanoseconds: 222 becomes 22200.
  const std::string ntfs = Field(kTagNtfs, Le32(0) + Le16(1) + Le16(24) + Le64(111) + Le64(222) + Le64(333));
  const std::string ntfsWrongAttr = Field(kTagNtfs, Le32(0) + Le16(2) + Le16(24) + Le64(1) + Le64(2) + Le64(3));
  const std::string unixMod = Field(kTagExtendedTime, std::string("\x01", 1) + Le32(1000));
  // Flags 7 announce three times, but only the four bytes of the first follow.
  const std::string flags7Short = Field(kTagExtendedTime, std::string("\x07", 1) + Le32(5));
  {
    EntryTimes t;
    // Both fields give a modification time and the later one wins. The other has no access or
    // creation time, so those of the first must remain.
    const std::string area = ntfs + unixMod;
    EXPECT_TRUE(ParseTimeFields(Bytes(area), area.size(), t));
    EXPECT_EQ(t.modification, UnixTimeToTime(1000));
    EXPECT_EQ(t.access, 22200u);
    EXPECT_EQ(t.creation, 33300u);
  }
  {
    // Nonzero start values reveal a write that should not happen; zeros could hide one.
    EntryTimes t{7, 8, 9};
    EXPECT_FALSE(ParseTimeFields(Bytes(ntfsWrongAttr), ntfsWrongAttr.size(), t));
    EXPECT_EQ(t.modification, 7u);
  }
  {
    EntryTimes t{7, 8, 9};
    EXPECT_TRUE(ParseTimeFields(Bytes(flags7Short), flags7Short.size(), t));
    EXPECT_EQ(t.modification, UnixTimeToTime(5));
    EXPECT_EQ(t.access, 8u);
    EXPECT_EQ(t.creation, 9u);
  }
  // Seconds are unsigned: the largest value lies in 2106, not before 1970.
  EXPECT_GT(UnixTimeToTime(0xFFFFFFFFu), UnixTimeToTime(0));
}

TEST(DosTime, UsesTheOffsetInForceOnThatDate) {
  const EngineTime epoch1970 = UnixTimeToTime(0);
  // Packs the date into the high and the time into the low 16 bits, with seconds halved:
  // 2024-07-01 12:00:00 gives 0x58E16000. Nothing is range-checked, so the impossible dates below
  // can be built.
  auto dos = [](int y, int mo, int d, int h, int mi, int s) {
    return (static_cast<std::uint32_t>((y - 1980) << 9 | mo << 5 | d) << 16) |
           static_cast<std::uint32_t>(h << 11 | mi << 5 | s / 2);
  };
  if (!test::SetTimeZone("UTC")) GTEST_SKIP() << "the zone cannot be switched in this build";
  {
    // 2025-01-01 13:33:42 = 1735738422 s after 1970.
    EXPECT_EQ(DosTimeToTime(0x5A216C35), epoch1970 + 1735738422ull * 1000000000ull);
    // A field out of range makes the whole result 0 instead of rolling over into a neighbouring
    // month or day.
    EXPECT_EQ(DosTimeToTime(dos(2025, 0, 1, 0, 0, 0)), 0u) << "month 0";
    EXPECT_EQ(DosTimeToTime(dos(2025, 1, 0, 0, 0, 0)), 0u) << "day 0";
    EXPECT_EQ(DosTimeToTime(dos(2025, 1, 1, 24, 0, 0)), 0u) << "hour 24";
    EXPECT_EQ(DosTimeToTime(dos(2023, 2, 29, 0, 0, 0)), 0u) << "no leap day";
    EXPECT_NE(DosTimeToTime(dos(2024, 2, 29, 0, 0, 0)), 0u) << "leap day";
  }
  {
    ASSERT_TRUE(test::SetTimeZone("Europe/Berlin"));
    // The same wall-clock hour in both seasons: Berlin is two hours ahead of UTC in July and one
    // in January, so a single offset for both would put one of them an hour off.
    const EngineTime july = DosTimeToTime(dos(2024, 7, 1, 12, 0, 0));
    const EngineTime january = DosTimeToTime(dos(2024, 1, 1, 12, 0, 0));
    // 2024-07-01 10:00 UTC and 2024-01-01 11:00 UTC.
    EXPECT_EQ(july, epoch1970 + 1719828000ull * 1000000000ull);
    EXPECT_EQ(january, epoch1970 + 1704106800ull * 1000000000ull);
    // Puts UTC back so that the Berlin zone does not carry over into later tests.
    test::SetTimeZone("UTC");
  }
}

TEST(DetectDirectory, FolderBitCountsOnlyForEmptyDosEntries) {
  struct Case {
    const char* name;
    int host;
    std::uint64_t size;
    std::uint32_t attributes;
    bool folder;
    const char* nameAfter;
    std::uint32_t attributesAfter;
  };
  // A trailing slash or backslash makes a folder for either host shown and is removed from the
  // name. Without one, the 0x10 bit decides, and it is cleared when the entry has data. In the
  // last row 0xFFFF0032 loses its high half and that bit, which leaves 0x22.
  const Case cases[] = {
      {"dir/", 3, 0, 0x41ED0010, true, "dir", 0x10},
      {"dir\\", 0, 0, 0, true, "dir", 0x10},
      {"f", 0, 5, 0x10, false, "f", 0x00},
      {"f", 0, 0, 0x10, true, "f", 0x10},
      {"ro.txt", 0, 3, 0x21, false, "ro.txt", 0x21},
      {"ro.txt", 3, 3, 0x81240000, false, "ro.txt", 0x20},  // Unix read-only is not applied
      {"x", 11, 5, 0xFFFF0032, false, "x", 0x22},
  };
  for (const Case& c : cases) {
    // Name and attributes are both changed by the call, so each row needs its own copies.
    std::u16string name = test::Widen(c.name);
    std::uint32_t attributes = c.attributes;
    EXPECT_EQ(DetectDirectory(name, c.host, c.size, attributes), c.folder) << c.name;
    EXPECT_EQ(test::Narrow(name), c.nameAfter) << c.name;
    EXPECT_EQ(attributes, c.attributesAfter) << c.name;
  }
}

TEST(VolumeNames, FollowTheNumberingAndTheZipxStyle) {
  struct Case {
    const char* path;
    std::uint32_t k;
    const char* name;
  };
  // k counts from 0 and the name carries k + 1, padded to two digits and growing to three at k =
  // 99. A number already in the path is replaced, not continued, and a dot in a folder name starts
  // no extension.
  const Case cases[] = {
      {"dir\\setup.exe", 0, "dir\\setup.z01"},   {"setup.exe", 8, "setup.z09"},
      {"setup.exe", 9, "setup.z10"},             {"setup.exe", 98, "setup.z99"},
      {"setup.exe", 99, "setup.z100"},           {"data.zipx", 0, "data.zx01"},
      {"data.ZX01", 1, "data.zx02"},             {"noext", 0, "noext.z01"},
      {"dir.x\\name", 0, "dir.x\\name.z01"},     {"setup.z05", 5, "setup.z06"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::Narrow(VolumeName(test::Widen(c.path), c.k)), c.name) << c.path << " " << c.k;
  }
  EXPECT_TRUE(IsZipxStyle(u"a.ZIPX"));
  EXPECT_FALSE(IsZipxStyle(u"a.zipxx"));
  EXPECT_FALSE(IsZipxStyle(u"a.zip"));
}

}  // namespace
}  // namespace tobrix
