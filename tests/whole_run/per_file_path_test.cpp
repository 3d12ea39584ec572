// Extracting a file that already exists still goes through the existing-file rules (no
// file is clobbered before its question), files in folders the archive does not list are
// still written, and DOS times convert exactly as mktime converts them in any zone.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/disk_file.h"
#include "engine/entry_metadata.h"
#include "engine/error_reporter.h"
#include "engine/extractor.h"
#include "engine/sfx_settings.h"
#include "tests/engine/engine_fixtures.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;

// A tree of three files in two folders, zipped by Info-ZIP zip with or without folder
// entries, in front of a dummy module.
struct ZippedTree {
  explicit ZippedTree(bool folderEntries) {
    const fs::path src = dir.Path() / "src";
    fs::create_directories(src / "a" / "b");
    test::WriteFile(src / "top.txt", "top of the tree\n");
    test::WriteFile(src / "a" / "one.txt", std::string(70000, 'x') + "one\n");
    test::WriteFile(src / "a" / "b" / "two.txt", "two\n");
    const fs::path zip = dir.Path() / "tree.zip";
    const std::string command = "cd '" + src.string() + "' && zip -q -r " + (folderEntries ? "" : "-D ") + "'" +
                                zip.string() + "' top.txt a";
    ok = test::RunCommand(command) == 0;
    installer = dir.Path() / "installer";
    if (ok) test::WriteFile(installer, test::DummyModule() + test::ReadFile(zip));
  }
  test::TempDir dir;
  fs::path installer;
  bool ok = false;
};

struct ExistingCase {
  const char* name;
  bool folderEntries;
  int overwriteState;
  bool readOnly;               // the existing file has no write permission
  std::vector<int> answers;    // to the replace questions, in order
  bool replaced;               // a/one.txt holds the archived bytes afterwards
  int questions;               // replace questions asked
};

const ExistingCase kExistingCases[] = {
    {"AskedAndKept", true, kOverwriteAsk, false, {kReplaceNo}, false, 1},
    {"AskedAndReplaced", true, kOverwriteAsk, false, {kReplaceYes}, true, 1},
    {"SkipAllKeepsWithoutAsking", true, kOverwriteSkipAll, false, {}, false, 0},
    {"ReplaceAllReplacesWithoutAsking", false, kOverwriteAll, false, {}, true, 0},
    {"ReadOnlyReplacedByReplaceAll", true, kOverwriteAll, true, {}, true, 0},
    {"NoFolderEntriesStillAsks", false, kOverwriteAsk, false, {kReplaceNo}, false, 1},
};

class ExistingFiles : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingFiles, GoThroughTheReplaceRules) {
  const ExistingCase& c = GetParam();
  if (!test::HaveTool("zip")) GTEST_SKIP() << "needs zip";
  ZippedTree tree(c.folderEntries);
  ASSERT_TRUE(tree.ok);
  const fs::path dest = tree.dir.Path() / "out";
  fs::create_directories(dest / "a");
  const fs::path existing = dest / "a" / "one.txt";
  test::WriteFile(existing, "old contents");
  // Older than the archived file, so that the answer alone decides.
  fs::last_write_time(existing, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 40));
  if (c.readOnly) fs::permissions(existing, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  test::FakeHooks hooks;
  for (int a : c.answers) hooks.replaceAnswers.push_back({a, ""});
  SfxSettings settings;
  settings.overwriteState = c.overwriteState;
  EXPECT_EQ(test::RunExtract(tree.installer, dest, hooks, nullptr, &settings), 0u);

  EXPECT_EQ(static_cast<int>(hooks.replaceQuestions.size()), c.questions);
  EXPECT_EQ(test::ReadFile(existing), c.replaced ? std::string(70000, 'x') + "one\n" : "old contents");
  // The files that did not exist are there in every case, the nested folder included.
  EXPECT_EQ(test::ReadFile(dest / "top.txt"), "top of the tree\n");
  EXPECT_EQ(test::ReadFile(dest / "a" / "b" / "two.txt"), "two\n");
}

std::string CaseName(const ::testing::TestParamInfo<ExistingCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ExistingFiles, ::testing::ValuesIn(kExistingCases), CaseName);

TEST(MissingFolders, AreMadeForFilesOfAnArchiveWithoutFolderEntries) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "needs zip";
  ZippedTree tree(false);
  ASSERT_TRUE(tree.ok);
  const fs::path dest = tree.dir.Path() / "out";
  test::FakeHooks hooks;
  EXPECT_EQ(test::RunExtract(tree.installer, dest, hooks), 0u);
  EXPECT_EQ(test::ReadFile(dest / "a" / "b" / "two.txt"), "two\n");
  EXPECT_EQ(test::ReadFile(dest / "a" / "one.txt"), std::string(70000, 'x') + "one\n");
  EXPECT_TRUE(hooks.replaceQuestions.empty());
  EXPECT_TRUE(hooks.lines.empty());
}

// The exclusive create never touches what exists, and the plain create refuses a folder.
TEST(DiskFileCreate, NewOnlyLeavesExistingObjectsAlone) {
  test::TempDir dir;
  test::FakeHooks hooks;
  ErrorReporter reporter(&hooks);
  const fs::path file = dir.Path() / "file.txt";
  const fs::path folder = dir.Path() / "folder";
  test::WriteFile(file, "keep me");
  fs::create_directories(folder);
  const unsigned newOnly = kCreateWriteOnly | kCreateShareRead | kCreateNewOnly;
  struct Case {
    fs::path path;
    unsigned flags;
    bool created;
  } cases[] = {
      {file, newOnly, false},
      {folder, newOnly, false},
      {folder, kCreateWriteOnly | kCreateShareRead, false},
      {dir.Path() / "fresh.txt", newOnly, true},
  };
  for (const Case& c : cases) {
    DiskFile f(reporter);
    EXPECT_EQ(f.Create(test::Widen(c.path.string()), c.flags), c.created) << c.path;
    if (c.created) {
      EXPECT_TRUE(f.Write("new", 3));
      EXPECT_TRUE(f.Close());
    }
  }
  EXPECT_EQ(test::ReadFile(file), "keep me");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(test::ReadFile(dir.Path() / "fresh.txt"), "new");
}

// mktime with the zone rules of the date: the reference for every local time.
EngineTime ByMktime(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  const std::time_t utc = std::mktime(&tm);
  if (utc == static_cast<std::time_t>(-1)) return 0;
  return static_cast<EngineTime>(static_cast<long long>(utc) + 11644473600LL) * 1000000000u;
}

TEST(DosTimes, MatchMktimeThroughTheYearInZonesWithAndWithoutDaylightSaving) {
  const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                         "America/Sao_Paulo"};
  if (!test::SetTimeZone("UTC")) GTEST_SKIP() << "the zone cannot be switched in this build";
  for (const char* zone : zones) {
    if (!fs::exists(fs::path("/usr/share/zoneinfo") / zone)) continue;
    ASSERT_TRUE(test::SetTimeZone(zone));
    int mismatches = 0;
    // Every 10 minutes (plus 58 seconds, the odd DOS second count) through 2018 and 2024:
    // both kinds of change of offset, the half-hour ones of Lord Howe included.
    for (int year : {2018, 2024}) {
      for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 31; ++day) {
          for (int minute = 0; minute < 24 * 60; minute += 10) {
            const std::uint32_t v = (static_cast<std::uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) |
                                    ((minute / 60) << 11) | ((minute % 60) << 5) | 29;
            LocalDateTime t{};
            t.year = year;
            t.month = month;
            t.day = day;
            t.hour = minute / 60;
            t.minute = minute % 60;
            t.second = 58;
            if (!IsValidDateTime(t)) continue;
            const EngineTime expected = ByMktime(t);
            if (DosTimeToTime(v) != expected && ++mismatches <= 3) {
              ADD_FAILURE() << zone << " " << year << "-" << month << "-" << day << " minute " << minute;
            }
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << zone;
  }
  test::SetTimeZone("UTC");
}

}  // namespace
}  // namespace tobrix
