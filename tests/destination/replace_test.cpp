// replace_test.cpp - an existing file is replaced only by a complete and checked new one:
// the new data is written beside it and renamed over it at the end, so an entry that
// fails (checksum, unknown method, cancel) leaves the old file exactly as it was and
// nothing of its own behind.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/file_system.h"
#include "tests/destination/destination_fixture.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using test::EngineRun;
using test::RawArchive;
using test::RawEntry;
using test::Sandbox;

const fs::file_time_type kOldTime =
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 3000));
constexpr fs::perms kOldPerms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

std::u16string Engine(const fs::path& path) { return test::Widen(path.string()); }

// dest/keep.txt with its own content, time and (POSIX) permissions.
void PlaceExisting(const Sandbox& box) {
  test::WriteFile(box.dest / "keep.txt", "precious");
#ifndef _WIN32
  fs::permissions(box.dest / "keep.txt", kOldPerms);
#endif
  fs::last_write_time(box.dest / "keep.txt", kOldTime);
}

TEST(FailedReplace, LeavesTheExistingFileAsItWas) {
  struct Case {
    const char* what;
    RawEntry entry;
    int overwriteState;
    int cancelAtProgress;
    std::uint32_t code;
  };
  RawEntry badCrc{.name = "keep.txt", .data = "archived"};
  badCrc.crcOverride = 0x12345678;
  RawEntry unknownMethod{.name = "keep.txt", .data = "archived"};
  unknownMethod.localMethodOverride = 12;
  RawEntry large{.name = "keep.txt", .data = std::string(300000, 'L')};
  const Case cases[] = {
      {"checksum error, replace all", badCrc, kOverwriteAll, 0, 3},
      {"checksum error, replace answered yes", badCrc, kOverwriteAsk, 0, 3},
      {"unknown method in the local header", unknownMethod, kOverwriteAll, 0, 1},
      {"cancelled during the copy", large, kOverwriteAll, 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    PlaceExisting(box);
    RawArchive archive;
    archive.entries.push_back(c.entry);
    EngineRun run;
    run.settings.overwriteState = c.overwriteState;
    run.hooks.replaceAnswers.push_back({kReplaceYes, ""});
    run.hooks.cancelAtProgress = c.cancelAtProgress;
    test::ExtractInto(box, archive, run);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(test::Listing(box.dest), "keep.txt") << "nothing of the new file stays";
    EXPECT_EQ(test::ReadFile(box.dest / "keep.txt"), "precious");
    EXPECT_EQ(test::TimeOf(box.dest / "keep.txt"), kOldTime);
#ifndef _WIN32
    EXPECT_EQ(fs::status(box.dest / "keep.txt").permissions(), kOldPerms);
#endif
  }
}

TEST(Replace, PutsTheCheckedFileInThePlaceOfTheOldOne) {
  struct Case {
    const char* what;
    std::uint32_t oldAttributes;
  };
  const Case cases[] = {
      {"a plain file", 0},
      {"a read-only file", kAttrReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    PlaceExisting(box);
    if (c.oldAttributes != 0) {
      ASSERT_TRUE(WriteAttributes(Engine(box.dest / "keep.txt"), c.oldAttributes));
    }
    RawArchive archive;
    archive.entries.push_back({.name = "keep.txt", .data = "archived", .externalAttributes = 0x20});
    EngineRun run;
    run.settings.overwriteState = kOverwriteAll;
    test::ExtractInto(box, archive, run);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(test::Listing(box.dest), "keep.txt");
    EXPECT_EQ(test::ReadFile(box.dest / "keep.txt"), "archived");
    EXPECT_NE(test::TimeOf(box.dest / "keep.txt"), kOldTime) << "the entry's time";
    EXPECT_EQ(ReadAttributes(Engine(box.dest / "keep.txt")) & kAttrReadOnly, 0u);
#ifndef _WIN32
    // Who may read the file stays as it was.
    if (c.oldAttributes == 0) {
      EXPECT_EQ(fs::status(box.dest / "keep.txt").permissions(), kOldPerms);
    }
#endif
  }
}

TEST(Replace, NeverWritesIntoAFileHardLinkedUnderTheOldName) {
  // Someone who may write in the destination links a file of someone else's there.
  Sandbox box;
  test::WriteFile(box.outside / "victim.txt", "victim");
  std::error_code ec;
  fs::create_hard_link(box.outside / "victim.txt", box.dest / "keep.txt", ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  RawArchive archive;
  archive.entries.push_back({.name = "keep.txt", .data = "archived"});
  EngineRun run;
  run.settings.overwriteState = kOverwriteAll;
  test::ExtractInto(box, archive, run);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(test::ReadFile(box.outside / "victim.txt"), "victim");
  EXPECT_EQ(test::ReadFile(box.dest / "keep.txt"), "archived");
}

}  // namespace
}  // namespace tobrix
