// extract_tools_test.cpp - archives made by real tools behind a module extract to the
// same names, bytes and modification times as `7z x` gives, with exit code 0; split
// archives and the archive comment work the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "engine/archive_locator.h"
#include "engine/extractor.h"
#include "engine/sfx_settings.h"
#include "tests/engine/engine_fixtures.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using test::FakeHooks;
using test::TempDir;

// A source tree with an empty file, a file larger than the output window, a nested
// folder, an empty folder and a name with non-ASCII characters.
void MakeSourceTree(const fs::path& root) {
  fs::create_directories(root / "sub" / "deeper");
  fs::create_directories(root / "empty");
  test::WriteFile(root / "empty.txt", "");
  test::WriteFile(root / "small.txt", "hello, world\n");
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += "line " + std::to_string(i * 7919 % 100003) + "\n";
  test::WriteFile(root / "sub" / "big.txt", big);
  test::WriteFile(root / "sub" / "deeper" / "n\xC3\xA4me.txt", "umlaut");
  // Fixed modification times (even seconds, as DOS time keeps them).
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    fs::last_write_time(it->path(), when);
  }
}

std::map<std::string, std::int64_t> FileTimes(const fs::path& root) {
  std::map<std::string, std::int64_t> times;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    const auto t = fs::last_write_time(it->path()).time_since_epoch();
    times[fs::relative(it->path(), root).generic_string()] =
        std::chrono::duration_cast<std::chrono::seconds>(t).count();
  }
  return times;
}

class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SetTimeZone("UTC")) GTEST_SKIP() << "the zone cannot be switched in this build";
  }
};

struct ToolCase {
  const char* name;
  const char* tool;
  const char* command;  // run in the source folder; %s is the archive path
};

class ToolArchives : public UtcZone, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolArchives, MatchSevenZip) {
  const ToolCase& c = GetParam();
  if (!test::HaveTool(c.tool) || !test::HaveTool("7z")) GTEST_SKIP() << "needs " << c.tool << " and 7z";
  TempDir tmp;
  const fs::path src = tmp.Path() / "src";
  MakeSourceTree(src);
  const fs::path archive = tmp.Path() / "a.zip";
  std::string command = c.command;
  command.replace(command.find("%s"), 2, archive.string());
  ASSERT_EQ(test::RunCommand("cd '" + src.string() + "' && " + command), 0) << command;
  const fs::path installer = tmp.Path() / "setup.exe";
  test::WriteFile(installer, test::DummyModule(300000) + test::ReadFile(archive));

  FakeHooks hooks;
  ErrorReporter reporter(&hooks);
  EXPECT_EQ(test::RunExtract(installer, tmp.Path() / "ours", hooks, &reporter), 0u) << c.name;
  EXPECT_EQ(reporter.ExitCode(), 0u);
  EXPECT_TRUE(hooks.lines.empty()) << (hooks.lines.empty() ? "" : hooks.lines.front());
  ASSERT_EQ(test::RunCommand("7z x -y '-o" + (tmp.Path() / "ref").string() + "' '" + archive.string() + "'"), 0);

  EXPECT_EQ(test::Snapshot(tmp.Path() / "ours"), test::Snapshot(tmp.Path() / "ref")) << c.name;
  EXPECT_EQ(FileTimes(tmp.Path() / "ours"), FileTimes(tmp.Path() / "ref")) << c.name;
  ASSERT_FALSE(hooks.archives.empty());
  EXPECT_NE(hooks.archives.front().find("setup.exe"), std::string::npos);
  EXPECT_EQ(hooks.progressTotal, fs::file_size(installer)) << "progress total is the installer's size";
}

const ToolCase kToolCases[] = {
    {"zip_stored", "zip", "zip -q -r -0 %s ."},
    {"zip_deflate", "zip", "zip -q -r -9 %s ."},
    {"zip_zip64_fields", "zip", "zip -q -r -fz %s ."},
    {"zip_streamed_data_descriptors", "zip", "zip -q -r - . | cat > %s"},
    {"sevenzip_copy", "7z", "7z a -tzip -mm=Copy %s . "},
    {"sevenzip_deflate", "7z", "7z a -tzip -mm=Deflate %s ."},
    {"sevenzip_deflate64", "7z", "7z a -tzip -mm=Deflate64 %s ."},
    {"bsdtar_stored", "bsdtar", "bsdtar --format zip --options zip:compression=store -cf %s ."},
    {"bsdtar_deflate", "bsdtar", "bsdtar --format zip -cf %s ."},
    {"python_zipfile", "python3",
     "python3 -c \"import zipfile,os,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
     "[z.write(os.path.join(d,f), os.path.relpath(os.path.join(d,f))) for d,_,fs in os.walk('.') for f in fs]; "
     "[z.write(d, os.path.relpath(d)) for d,_,_ in os.walk('.') if d!='.']; z.close()\" %s"},
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolArchives, ::testing::ValuesIn(kToolCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(UtcZone, SplitArchiveReadsEveryVolumeAndAnnouncesThem) {
  if (!test::HaveTool("zip") || !test::HaveTool("7z")) GTEST_SKIP() << "needs zip and 7z";
  TempDir tmp;
  const fs::path src = tmp.Path() / "src";
  fs::create_directories(src);
  std::string noise;
  std::uint32_t x = 12345;
  while (noise.size() < 300000) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  test::WriteFile(src / "noise.bin", noise);
  test::WriteFile(src / "small.txt", "small");
  ASSERT_EQ(test::RunCommand("cd '" + src.string() + "' && zip -q -0 -s 64k ../setup.zip noise.bin small.txt"), 0);
  // The module carries the last volume's directory; the data comes from the volume
  // files beside it, the last one included.
  const fs::path installer = tmp.Path() / "setup.exe";
  test::WriteFile(installer, test::ReadFile(tmp.Path() / "setup.zip"));
  std::uint64_t total = fs::file_size(installer);
  int volumes = 0;
  for (const char* v : {"setup.z01", "setup.z02", "setup.z03", "setup.z04", "setup.z05"}) {
    if (fs::exists(tmp.Path() / v)) {
      total += fs::file_size(tmp.Path() / v);
      ++volumes;
    }
  }
  ASSERT_GE(volumes, 3);

  FakeHooks hooks;
  ErrorReporter reporter(&hooks);
  SfxSettings settings;
  EXPECT_EQ(test::RunExtract(installer, tmp.Path() / "ours", hooks, &reporter, &settings), 0u);
  EXPECT_EQ(reporter.ExitCode(), 0u);
  EXPECT_TRUE(test::ReadFile(tmp.Path() / "ours" / "noise.bin") == noise);
  EXPECT_EQ(test::ReadFile(tmp.Path() / "ours" / "small.txt"), "small");
  EXPECT_EQ(hooks.progressTotal, total);
  // The start, volume 0, and each volume reached by reading across a boundary.
  ASSERT_GE(hooks.archives.size(), 3u);
  EXPECT_NE(hooks.archives[1].find("setup.z01"), std::string::npos);
  EXPECT_NE(hooks.archives[2].find("setup.z02"), std::string::npos);

  // A missing middle volume met while noise.bin reads across it: that entry's data comes
  // up short and fails its checksum, the entry in a later volume is still extracted, and
  // the archive is corrupt (the code 6 of the failed open gives way to 3).
  fs::remove(tmp.Path() / "setup.z02");
  FakeHooks hooks2;
  ErrorReporter reporter2(&hooks2);
  EXPECT_EQ(test::RunExtract(installer, tmp.Path() / "ours2", hooks2, &reporter2), 3u);
  EXPECT_EQ(reporter2.ExitCode(), 3u);
  EXPECT_TRUE(hooks2.HasLine("Cannot open")) << "missing volume is reported";
  EXPECT_TRUE(hooks2.HasLine("Checksum error in noise.bin"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "ours2" / "noise.bin")) << "a damaged file is removed";
  EXPECT_EQ(test::ReadFile(tmp.Path() / "ours2" / "small.txt"), "small");
}

TEST(ArchiveComment, ReadsTheScriptAndMissesAnOverlongOne) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "needs zip";
  TempDir tmp;
  test::WriteFile(tmp.Path() / "f.txt", "x");
  ASSERT_EQ(test::RunCommand("cd '" + tmp.Path().string() + "' && echo 'Path=MyApp' | zip -q -z a.zip f.txt"), 0);
  const fs::path installer = tmp.Path() / "setup.exe";
  test::WriteFile(installer, test::DummyModule() + test::ReadFile(tmp.Path() / "a.zip"));
  FakeHooks hooks;
  ErrorReporter reporter(&hooks);
  auto comment = ReadArchiveComment(test::Widen(installer.string()), reporter);
  ASSERT_TRUE(comment.has_value());
  EXPECT_EQ(test::Narrow(comment->text), "Path=MyApp");
  EXPECT_EQ(comment->byteLength, 10u);

  // A comment longer than 65,514 bytes pushes the end record out of the window the
  // comment reader looks at, while extraction still finds it.
  test::RawArchive raw;
  raw.entries.push_back({.name = "f.txt", .data = "data"});
  raw.comment = std::string(65515, 'c');
  test::WriteFile(installer, test::DummyModule() + raw.Build());
  EXPECT_FALSE(ReadArchiveComment(test::Widen(installer.string()), reporter).has_value());
  EXPECT_EQ(test::RunExtract(installer, tmp.Path() / "out", hooks), 0u);
  EXPECT_EQ(test::ReadFile(tmp.Path() / "out" / "f.txt"), "data");

  EXPECT_FALSE(ReadArchiveComment(u"/nonexistent/file", reporter).has_value());
  EXPECT_EQ(reporter.ExitCode(), 0u);
}

}  // namespace
}  // namespace tobrix
