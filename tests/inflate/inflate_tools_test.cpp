// Decoder on streams made by real tools at test time: Python's zlib (levels and
// strategies), Info-ZIP zip -1..-9 and 7-Zip's Deflate64, checked against the input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "codec/crc32.h"
#include "tests/inflate/inflate_fixture.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::BitWriter;

Bytes ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Writes the inputs, then the raw streams: zlib_<level>_<strategy>_<name>.raw and, for
// each archive made by zip or 7z, <archive>_<name>.raw with <archive>_<name>.crc.
constexpr const char* kMakeStreams = R"PY(
import os, sys, zlib, zipfile, struct, subprocess, random
d = sys.argv[1]
os.chdir(d)
rnd = random.Random(3)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rnd.randint(2, 9))) for _ in range(800)]
text = ' '.join(rnd.choice(words) for _ in range(120000)).encode()
binary = bytes(rnd.getrandbits(8) if rnd.random() < 0.3 else rnd.choice(b'\x00\x01\xff\x48\x8b') for _ in range(300000))
block = bytes(rnd.getrandbits(8) for _ in range(50000))
# far repeats (distances above 32 KiB) and long runs (lengths above 258)
far = block + block + bytes(70000) + block[:20000] + b'xyz' * 30000 + block
inputs = {'text': text, 'binary': binary, 'far': far, 'tiny': b'a', 'empty': b''}
for name, data in inputs.items():
    open(name, 'wb').write(data)
for level in (1, 6, 9):
    for strat in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED):
        for name, data in inputs.items():
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strat)
            open('zlib_%d_%d_%s.raw' % (level, strat, name), 'wb').write(c.compress(data) + c.flush())
def dump(archive):
    with zipfile.ZipFile(archive) as z, open(archive, 'rb') as f:
        for zi in z.infolist():
            f.seek(zi.header_offset)
            h = f.read(30)
            n, e = struct.unpack('<HH', h[26:30])
            f.seek(zi.header_offset + 30 + n + e)
            base = '%s_%s' % (os.path.splitext(archive)[0], zi.filename)
            open(base + '.raw', 'wb').write(f.read(zi.compress_size))
            open(base + '.crc', 'w').write('%d %d' % (zi.CRC, zi.compress_type))
names = ['text', 'binary', 'far', 'tiny']
for level in (1, 5, 9):
    subprocess.run(['zip', '-q', '-%d' % level, 'zip%d.zip' % level] + names, check=True)
    dump('zip%d.zip' % level)
subprocess.run(['7z', 'a', '-bd', '-bso0', '-tzip', '-mm=Deflate64', '-mx=9', 'd64.zip'] + names, check=True)
dump('d64.zip')
)PY";

class ToolStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("tobrix_inflate_" + std::to_string(std::random_device{}())));
    fs::create_directories(*dir_);
    std::ofstream(*dir_ / "make.py") << kMakeStreams;
    const std::string cmd = "python3 \"" + (*dir_ / "make.py").string() + "\" \"" + dir_->string() + "\" >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override {
    if (!ok_) GTEST_SKIP() << "python3, zip or 7z not usable here";
  }
  static Bytes Decode(const Bytes& stream, bool deflate64, int& result) {
    InflateState state;
    testing::FakeHost host(stream);
    result = Inflate(state, host, deflate64);
    return host.output;
  }
  static inline fs::path* dir_ = nullptr;
  static inline bool ok_ = false;
};

TEST_F(ToolStreams, ZlibLevelsAndStrategies) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(*dir_)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zlib_", 0) != 0) continue;
    const std::string input = name.substr(name.rfind('_') + 1, name.size() - name.rfind('_') - 5);
    int r = -1;
    const Bytes out = Decode(ReadAll(entry.path()), false, r);
    EXPECT_EQ(r, 0) << name;
    EXPECT_TRUE(out == ReadAll(*dir_ / input)) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 3 * 5 * 5);
}

TEST_F(ToolStreams, ZipAndDeflate64ArchivesMatchTheirCrc) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(*dir_)) {
    if (entry.path().extension() != ".raw" || entry.path().filename().string().rfind("zlib_", 0) == 0) continue;
    fs::path crcFile = entry.path();
    crcFile.replace_extension(".crc");
    std::ifstream cf(crcFile);
    std::uint32_t crc = 0;
    int method = 0;
    cf >> crc >> method;
    if (method == 0) continue;  // zip stores what does not shrink
    const std::string stem = entry.path().stem().string();
    const Bytes original = ReadAll(*dir_ / stem.substr(stem.find('_') + 1));
    int r = -1;
    const Bytes out = Decode(ReadAll(entry.path()), method == 9, r);
    EXPECT_EQ(r, 0) << stem;
    EXPECT_EQ(Crc32(out.data(), out.size()), crc) << stem;
    EXPECT_TRUE(out == original) << stem;
    if (stem == "d64_far") {
      EXPECT_EQ(method, 9);
      // The same stream read as Deflate goes wrong: its distances beyond 32 KiB and
      // long lengths mean something else there.
      int r8 = -1;
      const Bytes wrong = Decode(ReadAll(entry.path()), false, r8);
      EXPECT_TRUE(r8 != 0 || wrong != original);
    }
    ++checked;
  }
  EXPECT_GE(checked, 4 * 3);
}

// The word-wide path stops where the reader's buffer, the window or the pump interval
// ends and the exact path takes over: wherever those edges fall, output, result and the
// reader's final position must not change.
TEST_F(ToolStreams, AnyInputChunkingGivesTheSameResult) {
  const char* names[] = {"zlib_6_0_text.raw", "zlib_9_1_binary.raw", "zlib_1_3_far.raw", "d64_far.raw",
                         "d64_text.raw"};
  for (const char* name : names) {
    const Bytes stream = ReadAll(*dir_ / name);
    ASSERT_FALSE(stream.empty()) << name;
    Bytes padded = stream;
    padded.insert(padded.end(), 40, 0xA5);  // trailing bytes the decoder must leave alone
    const bool d64 = name[0] == 'd';
    InflateState refState;
    testing::FakeHost ref(padded, 1);
    const int refResult = Inflate(refState, ref, d64);
    ASSERT_EQ(refResult, 0) << name;
    EXPECT_EQ(ref.Consumed(), stream.size()) << name;
    for (std::size_t chunk : {7u, 64u, 65u, 1000u, 8192u, 1u << 20}) {
      InflateState state;
      testing::FakeHost host(padded, chunk);
      EXPECT_EQ(Inflate(state, host, d64), refResult) << name << " chunk " << chunk;
      EXPECT_TRUE(host.output == ref.output) << name << " chunk " << chunk;
      EXPECT_EQ(host.flushes, ref.flushes) << name << " chunk " << chunk;
      EXPECT_EQ(host.Consumed(), ref.Consumed()) << name << " chunk " << chunk;
    }
  }
}

// Matches copied a word at a time leave the window byte for byte as a forward byte copy
// would: a later entry that reaches before its own start reads what the earlier entries
// left, right up to the end of the last one.
TEST_F(ToolStreams, WindowAfterAnEntryHoldsExactlyItsBytes) {
  const Bytes first = ReadAll(*dir_ / "binary");
  Bytes firstStream = ReadAll(*dir_ / "zlib_6_0_binary.raw");
  firstStream.insert(firstStream.end(), 64, 0);  // lets the word-wide path run up to the end
  const std::size_t firstEnd = first.size() % kInflateWindowSize;  // window position after it
  // One literal, then 258 bytes from 20 bytes before the end of the first entry on.
  const unsigned distance = static_cast<unsigned>(1 + kInflateWindowSize - (firstEnd - 20));
  ASSERT_GE(distance, 24577u);
  ASSERT_LT(distance, 32769u);
  BitWriter second;
  second.Header(true, 1);
  second.FixedSymbol('#');
  second.FixedSymbol(285);  // length 258
  second.FixedDistance(29);  // 24,577 + 13 extra bits
  second.Put(distance - 24577, 13);
  second.FixedSymbol(256);

  Bytes window(kInflateWindowSize, 0);
  for (std::size_t i = 0; i < first.size(); ++i) window[i % kInflateWindowSize] = first[i];
  Bytes want = {'#'};
  want.insert(want.end(), window.begin() + static_cast<std::ptrdiff_t>(firstEnd - 20),
              window.begin() + static_cast<std::ptrdiff_t>(firstEnd + 238));
  for (std::size_t chunk : {16u, 8192u, 1u << 20}) {
    InflateState state;
    testing::FakeHost h1(firstStream, chunk), h2(second.Bytes(), chunk);
    ASSERT_EQ(Inflate(state, h1, false), 0);
    ASSERT_TRUE(h1.output == first);
    ASSERT_EQ(Inflate(state, h2, false), 0);
    EXPECT_TRUE(h2.output == want) << "chunk " << chunk;
  }
}

}  // namespace
}  // namespace tobrix
