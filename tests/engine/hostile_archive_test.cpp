// hostile_archive_test.cpp - archives that lie about their layout (local headers that
// disagree with the central directory, disk numbers of volumes that do not exist, data
// shared between entries in any listing order, ZIP64 values past any file position) are
// refused with the one right message and exit code and never make the engine read or
// write more than the checked spans; failures that are no success end with their own
// code; the password, AES and preallocation rules hold at the edges the suite must see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "engine/extractor.h"
#include "engine/sfx_settings.h"
#include "engine/zip_records.h"
#include "tests/engine/engine_fixtures.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using test::FakeHooks;
using test::Le16;
using test::Le32;
using test::Le64;
using test::RawArchive;
using test::RawEntry;
using test::TempDir;

struct Outcome {
  std::uint32_t code = 0;          // ExtractArchive's result
  std::uint32_t reporterCode = 0;  // the process exit code
  FakeHooks hooks;
  fs::path dest;
};

// Writes module + bytes as setup.exe in tmp and extracts it into tmp/dest.
void Extract(const TempDir& tmp, const std::string& bytes, Outcome& run, SfxSettings* settings = nullptr) {
  const fs::path installer = tmp.Path() / "setup.exe";
  test::WriteFile(installer, test::DummyModule() + bytes);
  run.dest = tmp.Path() / "dest";
  ErrorReporter reporter(&run.hooks);
  run.code = test::RunExtract(installer, run.dest, run.hooks, &reporter, settings);
  run.reporterCode = reporter.ExitCode();
}

int CountLines(const FakeHooks& hooks, std::string_view text) {
  int n = 0;
  for (const std::string& line : hooks.lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

std::uint64_t BytesUnder(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) total += item.file_size();
  }
  return total;
}

std::string Zip64Field(const std::string& values) { return Le16(kTagZip64) + Le16(static_cast<std::uint16_t>(values.size())) + values; }

// The quoted-overlap layout: eight local headers in a row, each claiming as its data
// everything up to the end of one shared kernel (the later headers and the kernel).
// With honestCentral the central headers say the same; otherwise they give 1 as the
// compressed size, which keeps every span small.
RawArchive SharedKernel(bool honestCentral, std::string& kernel) {
  kernel.assign(100000, 'k');
  RawArchive archive;
  for (int i = 0; i < 8; ++i) archive.entries.push_back({.name = "part" + std::to_string(i) + ".bin"});
  archive.entries.back().data = kernel;
  // From the last to the first, since each slice holds the final headers behind it: the
  // bytes from the data start of entry i to the end of the kernel.
  for (int i = 6; i >= 0; --i) {
    const std::string bytes = archive.Build();
    RawEntry& e = archive.entries[i];
    const std::size_t at = static_cast<std::size_t>(i + 1) * (30 + e.name.size());
    const std::string slice = bytes.substr(at, bytes.find("PK\x01\x02") - at);
    e.crcOverride = test::TestCrc32(slice);
    e.uncompressedOverride = static_cast<std::int64_t>(slice.size());
    e.localCompressedOverride = static_cast<std::int64_t>(slice.size());
    e.compressedOverride = honestCentral ? static_cast<std::int64_t>(slice.size()) : 1;
  }
  return archive;
}

TEST(LyingLocalHeaders, SharedKernelIsRefusedWhateverTheCentralSizes) {
  for (const bool honest : {false, true}) {
    std::string kernel;
    const RawArchive archive = SharedKernel(honest, kernel);
    TempDir tmp;
    Outcome run;
    Extract(tmp, archive.Build(), run);
    if (honest) {
      // Sizes that agree make the second entry's header lie inside the first one's span.
      EXPECT_TRUE(fs::exists(run.dest / "part0.bin"));
      EXPECT_FALSE(fs::exists(run.dest / "part1.bin"));
      EXPECT_EQ(run.hooks.lines, std::vector<std::string>{"The file \"part1.bin\" header is corrupt"});
    } else {
      // Each lying local header is refused before a byte of it is read; the honest one
      // that holds the kernel alone is extracted.
      for (int i = 0; i < 7; ++i) EXPECT_FALSE(fs::exists(run.dest / ("part" + std::to_string(i) + ".bin"))) << i;
      EXPECT_EQ(test::ReadFile(run.dest / "part7.bin"), kernel);
      EXPECT_EQ(BytesUnder(run.dest), kernel.size());
      EXPECT_EQ(CountLines(run.hooks, "header is corrupt"), 7);
    }
    EXPECT_EQ(run.code, 3u) << honest;
    EXPECT_EQ(run.reporterCode, 3u) << honest;
  }
}

TEST(LyingLocalHeaders, SizesAndCrcMustAgreeWithTheCentralHeader) {
  struct Case {
    const char* what;
    RawEntry entry;
    bool refused;
  };
  const std::string data = "the entry's own bytes";
  RawEntry longer{.name = "e.txt", .data = data};
  longer.localCompressedOverride = static_cast<std::int64_t>(data.size()) + 40;  // reads into the directory
  RawEntry shorter{.name = "e.txt", .data = data};
  shorter.localUncompressedOverride = 5;
  RawEntry crc{.name = "e.txt", .data = data};
  crc.localCrcOverride = test::TestCrc32(data) ^ 0x100;
  // With bit 3 the local header may leave its values 0: the central ones are used.
  RawEntry streamed{.name = "e.txt", .data = data, .flags = 0x0008};
  streamed.localCrcOverride = 0;
  streamed.localCompressedOverride = 0;
  streamed.localUncompressedOverride = 0;
  const Case cases[] = {
      {"local compressed size larger", longer, true},
      {"local uncompressed size smaller", shorter, true},
      {"local CRC-32 differs", crc, true},
      {"bit 3 with zero local values", streamed, false},
  };
  for (const Case& c : cases) {
    RawArchive archive;
    archive.entries.push_back(c.entry);
    archive.entries.push_back({.name = "next.txt", .data = "next"});
    TempDir tmp;
    Outcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(test::ReadFile(run.dest / "next.txt"), "next") << c.what;
    if (c.refused) {
      EXPECT_FALSE(fs::exists(run.dest / "e.txt")) << c.what;
      EXPECT_EQ(run.hooks.lines, std::vector<std::string>{"The file \"e.txt\" header is corrupt"}) << c.what;
      EXPECT_EQ(run.code, 3u) << c.what;
      EXPECT_EQ(run.reporterCode, 3u) << c.what;
    } else {
      EXPECT_EQ(test::ReadFile(run.dest / "e.txt"), data) << c.what;
      EXPECT_TRUE(run.hooks.lines.empty()) << c.what;
      EXPECT_EQ(run.reporterCode, 0u) << c.what;
    }
  }
}

TEST(DiskNumbers, ANumberThatNamesNoVolumeIsACorruptHeader) {
  // One volume; forty central headers point at one local header and alternate their
  // disk numbers between 0 and 1, so that no two neighbours seem to share a volume.
  const std::string kernel(2000, 'q');
  RawArchive archive;
  archive.entries.push_back({.name = "k00.bin", .data = kernel});
  for (int i = 1; i < 40; ++i) {
    RawEntry e{.name = "k" + std::to_string(10 + i) + ".bin"};
    e.omitLocal = true;
    e.localOffsetOverride = 0;
    e.crcOverride = test::TestCrc32(kernel);
    e.uncompressedOverride = static_cast<std::int64_t>(kernel.size());
    e.compressedOverride = static_cast<std::int64_t>(kernel.size());
    e.diskStart = static_cast<std::uint16_t>(i % 2);
    archive.entries.push_back(e);
  }
  TempDir tmp;
  Outcome run;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(test::ReadFile(run.dest / "k00.bin"), kernel);
  EXPECT_EQ(BytesUnder(run.dest), kernel.size());
  // k11 names volume 1, which does not exist; k12 shares k00's data and ends the run.
  EXPECT_EQ(run.hooks.lines, (std::vector<std::string>{"The file \"k11.bin\" header is corrupt",
                                                       "The file \"k12.bin\" header is corrupt"}));
  EXPECT_EQ(run.code, 3u);
  EXPECT_EQ(run.reporterCode, 3u);
}

// A local header with a small stored entry, to be placed inside another entry's data.
std::string EmbeddedLocal(const std::string& name, const std::string& data) {
  RawArchive one;
  one.entries.push_back({.name = name, .data = data});
  return one.Build().substr(0, 30 + name.size() + data.size());
}

// A central header for the embedded entry at offset.
RawEntry PointerTo(const std::string& name, const std::string& data, std::size_t offset) {
  RawEntry e{.name = name};
  e.omitLocal = true;
  e.localOffsetOverride = static_cast<std::int64_t>(offset);
  e.crcOverride = test::TestCrc32(data);
  e.uncompressedOverride = static_cast<std::int64_t>(data.size());
  e.compressedOverride = static_cast<std::int64_t>(data.size());
  return e;
}

TEST(OverlapCheck, SharedDataIsFoundInAnyListingOrder) {
  {
    // Entries listed from the last to the first never share data: all are extracted.
    RawArchive archive;
    for (int i = 0; i < 150; ++i) archive.entries.push_back({.name = "r" + std::to_string(i), .data = std::string(600 + i, 'a' + i % 26)});
    archive.centralOrder.resize(150);
    std::iota(archive.centralOrder.rbegin(), archive.centralOrder.rend(), 0);
    TempDir tmp;
    Outcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(run.reporterCode, 0u);
    EXPECT_EQ(run.hooks.entries.size(), 150u);
    EXPECT_EQ(test::ReadFile(run.dest / "r0"), std::string(600, 'a'));
    EXPECT_EQ(test::ReadFile(run.dest / "r149"), std::string(749, 'a' + 149 % 26));
  }
  {
    // An entry listed after one it encloses: its data holds the other's header and data.
    const std::string inner = EmbeddedLocal("in.txt", "inner data");
    RawArchive archive;
    archive.entries.push_back(PointerTo("in.txt", "inner data", 30 + 7 + 1000));
    archive.entries.push_back({.name = "out.bin", .data = std::string(1000, 'o') + inner + std::string(1000, 'p')});
    TempDir tmp;
    Outcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(test::ReadFile(run.dest / "in.txt"), "inner data");
    EXPECT_FALSE(fs::exists(run.dest / "out.bin"));
    EXPECT_EQ(run.hooks.lines, std::vector<std::string>{"The file \"out.bin\" header is corrupt"});
    EXPECT_EQ(run.reporterCode, 3u);
  }
  {
    // The overlap lies with an entry remembered long before, not with the one just
    // processed (which started within 512 bytes of its predecessor's end and so was
    // neither tested nor remembered).
    std::string x0(1000, 'x');
    const std::string c = EmbeddedLocal("c.txt", "ccccc"), d = EmbeddedLocal("d.txt", "ddddd");
    x0.replace(800, c.size(), c);
    x0.replace(50, d.size(), d);
    const std::size_t x0Data = 30 + 6;
    RawArchive archive;
    archive.entries.push_back({.name = "x0.bin", .data = x0});
    archive.entries.push_back({.name = "x3.bin", .data = "last"});
    archive.entries.push_back(PointerTo("c.txt", "ccccc", x0Data + 800));
    archive.entries.push_back(PointerTo("d.txt", "ddddd", x0Data + 50));
    archive.centralOrder = {1, 0, 2, 3};
    TempDir tmp;
    Outcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(test::ReadFile(run.dest / "x3.bin"), "last");
    EXPECT_EQ(test::ReadFile(run.dest / "x0.bin"), x0);
    EXPECT_EQ(test::ReadFile(run.dest / "c.txt"), "ccccc") << "within the 512 bytes nobody looks at";
    EXPECT_FALSE(fs::exists(run.dest / "d.txt"));
    EXPECT_EQ(run.hooks.lines, std::vector<std::string>{"The file \"d.txt\" header is corrupt"});
    EXPECT_EQ(run.reporterCode, 3u);
  }
}

// The archive with its end record replaced by a ZIP64 end record whose directory
// offset is offset, followed by an end record that defers to it.
std::string WithZip64DirectoryOffset(const std::string& archive, std::uint64_t offset) {
  const std::string end = archive.substr(archive.size() - 22);
  const std::uint32_t entries = static_cast<std::uint8_t>(end[10]) | static_cast<std::uint8_t>(end[11]) << 8;
  const std::string size = end.substr(12, 4);
  std::string out = archive.substr(0, archive.size() - 22);
  out += "PK\x06\x06" + Le64(44) + Le16(45) + Le16(45) + Le32(0) + Le32(0) + Le64(entries) + Le64(entries) + size +
         std::string(4, '\0') + Le64(offset);
  out += "PK\x05\x06" + Le16(0) + Le16(0) + Le16(0xFFFF) + Le16(0xFFFF) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le16(0);
  return out;
}

TEST(Zip64Values, PastAnyFilePositionAreRefusedWithoutOverflow) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* line;
    std::uint32_t code;
  };
  const std::uint64_t half = 0x8000000000000000ull;
  // The regression case the archive fuzzer found (also in fuzz/regressions/archive_fuzz).
  std::string fuzzed;
  for (const char* hex = "007a504b0606060f000000050000000008000000000606f9140000504b0506ffffffffffffffffffffffffffffffff"
                         "5fb0b0b0b0b0b0b0b0b0b00000f100";
       *hex != 0; hex += 2) {
    fuzzed += static_cast<char>(std::strtoul(std::string(hex, 2).c_str(), nullptr, 16));
  }
  RawArchive plain;
  plain.entries.push_back({.name = "a.txt", .data = "aaaa"});
  // Compressed size 2^63 in both headers' ZIP64 fields (the local one escapes it too, so
  // the headers are not compared).
  RawEntry huge{.name = "huge.bin", .data = "hhhh"};
  huge.compressedOverride = 0xFFFFFFFF;
  huge.localCompressedOverride = 0xFFFFFFFF;
  huge.centralExtra = Zip64Field(Le64(half));
  huge.localExtra = Zip64Field(Le64(half));
  RawArchive hugeSize;
  hugeSize.entries.push_back(huge);
  // A local header offset as far as a signed 64-bit position reaches.
  RawEntry far{.name = "far.bin", .data = "ffff"};
  far.localOffsetOverride = 0xFFFFFFFF;
  far.centralExtra = Zip64Field(Le64(0x7FFFFFFFFFFFFFFFull));
  RawArchive farOffset;
  farOffset.entries.push_back(far);
  const Case cases[] = {
      {"fuzzed ZIP64 end record", fuzzed, "The archive is corrupt", 3},
      {"directory offset 2^63", WithZip64DirectoryOffset(plain.Build(), half), "The archive is corrupt", 3},
      {"directory offset 2^64 - 1", WithZip64DirectoryOffset(plain.Build(), ~0ull), "The archive is corrupt", 3},
      {"compressed size 2^63", hugeSize.Build(), "The file \"huge.bin\" header is corrupt", 3},
      {"local header offset 2^63 - 1", farOffset.Build(), "The archive is corrupt", 3},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    Outcome run;
    Extract(tmp, c.bytes, run);
    EXPECT_TRUE(run.hooks.HasLine(c.line)) << c.what;
    EXPECT_EQ(run.reporterCode, c.code) << c.what;
    EXPECT_TRUE(fs::is_empty(run.dest)) << c.what;
  }
}

TEST(QuietFailures, EndWithTheCodeOfTheirKin) {
  {
    // A folder entry whose parent is a file: like a file that cannot be created.
    RawArchive archive;
    archive.entries.push_back({.name = "ok.txt", .data = "ok"});
    archive.entries.push_back({.name = "blocker/sub/"});
    TempDir tmp;
    fs::create_directories(tmp.Path() / "dest");
    test::WriteFile(tmp.Path() / "dest" / "blocker", "a file");
    Outcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(test::ReadFile(run.dest / "ok.txt"), "ok");
    EXPECT_TRUE(run.hooks.HasLine("Cannot create folder blocker"));
    EXPECT_EQ(run.code, 9u);
    EXPECT_EQ(run.reporterCode, 9u);
  }
  {
    // Strong encryption, which is not extracted: like an unknown method.
    RawArchive archive;
    archive.entries.push_back({.name = "ok.txt", .data = "ok"});
    archive.entries.push_back({.name = "x.txt", .data = "x", .centralExtra = Le16(kTagStrongEncryption) + Le16(2) + "se"});
    TempDir tmp;
    Outcome run;
    Extract(tmp, archive.Build(), run);
    EXPECT_EQ(test::ReadFile(run.dest / "ok.txt"), "ok");
    EXPECT_FALSE(fs::exists(run.dest / "x.txt"));
    EXPECT_EQ(run.hooks.lines, std::vector<std::string>{"Unknown encryption method in x.txt: AES-0017"});
    EXPECT_EQ(run.code, 1u) << "an unsupported entry, as for an unknown method";
    EXPECT_EQ(run.reporterCode, 2u);
  }
}

TEST(NonRegularArchives, AreRefusedAtOnce) {
#ifdef _WIN32
  const std::u16string device = u"NUL";
#else
  const std::u16string device = u"/dev/null";
#endif
  FakeHooks hooks;
  ErrorReporter reporter(&hooks);
  SfxSettings settings;
  settings.SetArchivePath(device);
  settings.AddFileMask(u"*");
  TempDir tmp;
  test::CurrentDir here(tmp.Path());
  EXPECT_EQ(ExtractArchive(settings, hooks, reporter), 6u);
  EXPECT_EQ(reporter.ExitCode(), 6u);
  EXPECT_TRUE(hooks.HasLine("Cannot open")) << (hooks.lines.empty() ? "no line" : hooks.lines.front());
}

TEST(Preallocation, AShortEntryIsCutToWhatItGave) {
  // 2,000,000 bytes declared, 1,500,000 stored: the file is reserved at the declared size
  // and must end where the data ended (the CRC-32 is that of the stored bytes).
  std::string data(1500000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 / 3);
  RawArchive archive;
  RawEntry e{.name = "short.bin", .data = data};
  e.uncompressedOverride = 2000000;
  archive.entries.push_back(e);
  TempDir tmp;
  Outcome run;
  Extract(tmp, archive.Build(), run);
  EXPECT_EQ(run.reporterCode, 0u);
  EXPECT_EQ(fs::file_size(run.dest / "short.bin"), data.size());
  EXPECT_TRUE(test::ReadFile(run.dest / "short.bin") == data);
}

TEST(Passwords, CheckByteFollowsTheCentralDataDescriptorBit) {
  const std::string data = "secret bytes";
  ASSERT_NE(test::TestCrc32(data) >> 24, 0x6Cu) << "the two check bytes must differ";
  struct Case {
    const char* what;
    std::uint16_t centralFlags;
    std::int64_t localFlags;
  };
  const Case cases[] = {
      {"central bit 3, local without: the time's byte", 0x0009, 0x0001},
      {"local bit 3, central without: the CRC's byte", 0x0001, 0x0009},
  };
  for (const Case& c : cases) {
    RawEntry e{.name = "enc.txt", .data = data, .flags = c.centralFlags, .dosTime = 0x6C35};
    e.password = "pw";
    e.localFlagsOverride = c.localFlags;
    RawArchive archive;
    archive.entries.push_back(e);
    TempDir tmp;
    Outcome run;
    run.hooks.passwords = {u"pw"};
    Extract(tmp, archive.Build(), run);
    EXPECT_TRUE(run.hooks.boxes.empty()) << c.what;
    EXPECT_EQ(test::ReadFile(run.dest / "enc.txt"), data) << c.what;
    EXPECT_EQ(run.reporterCode, 0u) << c.what;
  }
}

std::string CryptoFixture(const char* name) {
  return test::ReadFile(fs::path(TOBRIX_CRYPTO_FIXTURES) / name);
}

TEST(Passwords, AeOneEntriesKeepTheirCrcTest) {
  // Independently written AE-1 entries: one with the right CRC-32, one whose
  // authentication code matches but whose CRC-32 does not.
  const std::string good = CryptoFixture("py_ae1_s3.zip"), bad = CryptoFixture("py_ae1_badcrc.zip");
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(bad.empty());
  {
    TempDir tmp;
    Outcome run;
    run.hooks.passwords = {u"correct horse"};
    Extract(tmp, good, run);
    EXPECT_EQ(run.reporterCode, 0u);
    EXPECT_TRUE(fs::exists(run.dest / "plain.bin"));
  }
  TempDir tmp;
  Outcome run;
  run.hooks.passwords = {u"correct horse"};
  Extract(tmp, bad, run);
  EXPECT_FALSE(fs::exists(run.dest / "plain.bin"));
  EXPECT_TRUE(run.hooks.HasLine("Checksum error in the encrypted file plain.bin. Corrupt file or wrong password."));
  EXPECT_EQ(run.reporterCode, 3u);
}

}  // namespace
}  // namespace tobrix
