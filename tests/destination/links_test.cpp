// links_test.cpp - links that someone placed in the destination are never written,
// created or stamped through: a link where a folder is expected is an error line and what
// lies below it is not extracted (exit code 9); a link where a file is replaced is replaced
// itself. Also: entry names with control characters land with "_" in their place.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "tests/destination/destination_fixture.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;
using test::EngineRun;
using test::RawArchive;
using test::RawEntry;
using test::Sandbox;

// A moment well in the past, in whole seconds, set on what lies outside so that a change shows.
const fs::file_time_type kOldTime =
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 3000));

struct LinkCase {
  const char* what;
  const char* link;     // in dest
  const char* target;   // relative to the link's folder
  bool folderLink;
  std::vector<RawEntry> entries;
  int overwriteState;
  std::vector<const char*> lines;  // the error lines, in order
  std::uint32_t code;
  std::function<void(const Sandbox&)> check;
};

TEST(LinksInTheDestination, AreNeverWrittenOrStampedThrough) {
  const LinkCase cases[] = {
      {"a file entry below a folder link", "link", "../outside", true,
       {{.name = "link/planted.txt", .data = "planted"}, {.name = "after.txt", .data = "after"}}, 0,
       {"Cannot create link/planted.txt"}, 9,
       [](const Sandbox& box) {
         EXPECT_TRUE(fs::is_empty(box.outside));
         EXPECT_EQ(test::ReadFile(box.dest / "after.txt"), "after") << "the next entries go on";
       }},
      {"a folder entry below a folder link, and a file in it", "link", "../outside", true,
       {{.name = "link/sub/"}, {.name = "link/sub/f.txt", .data = "f"}}, 0,
       {"Cannot create folder link/sub", "Cannot create link/sub/f.txt"}, 9,
       [](const Sandbox& box) { EXPECT_TRUE(fs::is_empty(box.outside)); }},
      {"a folder entry that is a link", "link", "../outside", true, {{.name = "link/"}}, 0,
       {"Cannot create folder link"}, 9,
       [](const Sandbox& box) {
         EXPECT_EQ(test::TimeOf(box.outside), kOldTime) << "the outside folder's time was set";
       }},
      {"an existing file that is a link, replaced", "file.txt", "../victim.txt", false,
       {{.name = "file.txt", .data = "archived"}}, kOverwriteAll, {}, 0,
       [](const Sandbox& box) {
         EXPECT_EQ(test::ReadFile(box.tmp.Path() / "victim.txt"), "victim");
         EXPECT_EQ(test::TimeOf(box.tmp.Path() / "victim.txt"), kOldTime);
#ifndef _WIN32
         EXPECT_EQ(fs::status(box.tmp.Path() / "victim.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
         EXPECT_FALSE(test::IsLink(box.dest / "file.txt")) << "the link itself is replaced";
         EXPECT_EQ(test::ReadFile(box.dest / "file.txt"), "archived");
       }},
      {"a folder link where a file is replaced", "name.txt", "../outside", true,
       {{.name = "name.txt", .data = "archived"}}, kOverwriteAll, {}, 0,
       [](const Sandbox& box) {
         EXPECT_TRUE(fs::is_empty(box.outside));
         EXPECT_FALSE(test::IsLink(box.dest / "name.txt"));
         EXPECT_EQ(test::ReadFile(box.dest / "name.txt"), "archived");
       }},
      {"a link to nothing yet, replaced", "new.txt", "../appears.txt", false,
       {{.name = "new.txt", .data = "archived"}}, kOverwriteAll, {}, 0,
       [](const Sandbox& box) {
         EXPECT_FALSE(fs::exists(box.tmp.Path() / "appears.txt"));
         EXPECT_FALSE(test::IsLink(box.dest / "new.txt"));
         EXPECT_EQ(test::ReadFile(box.dest / "new.txt"), "archived");
       }},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    test::WriteFile(box.tmp.Path() / "victim.txt", "victim");
#ifndef _WIN32
    fs::permissions(box.tmp.Path() / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);
#endif
    if (!test::MakeLink(c.target, box.dest / c.link, c.folderLink)) GTEST_SKIP() << "no links on this system";
    fs::last_write_time(box.tmp.Path() / "victim.txt", kOldTime);
    fs::last_write_time(box.outside, kOldTime);
    RawArchive archive;
    archive.entries = c.entries;
    EngineRun run;
    run.settings.overwriteState = c.overwriteState;
    test::ExtractInto(box, archive, run);
    // Each line is followed by one with the system's reason.
    std::vector<std::string> lines;
    for (const std::string& line : run.hooks.lines) {
      if (line.rfind("Cannot create", 0) != 0) continue;
      lines.push_back(line);
      for (char& ch : lines.back()) {
        if (ch == '\\') ch = '/';
      }
    }
    EXPECT_EQ(lines, std::vector<std::string>(c.lines.begin(), c.lines.end()));
    EXPECT_EQ(run.hooks.lines.size(), 2 * c.lines.size());
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.reporterCode, c.code);
    c.check(box);
  }
}

TEST(EntryNames, ControlCharactersBecomeUnderscores) {
  // ESC, BEL and CR would rewrite a terminal's line wherever the name is listed.
  Sandbox box;
  RawArchive archive;
  archive.entries.push_back({.name = "a\x1b]0;title\x07" "b\rc.txt", .data = "one"});
  archive.entries.push_back({.name = "dir\x01/f.txt", .data = "two"});
  EngineRun run;
  test::ExtractInto(box, archive, run);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(test::Listing(box.dest), "a_]0;title_b_c.txt dir_");
  EXPECT_EQ(test::ReadFile(box.dest / "a_]0;title_b_c.txt"), "one");
  EXPECT_EQ(test::ReadFile(box.dest / "dir_" / "f.txt"), "two");
  for (const std::string& name : run.hooks.entries) {
    for (char ch : name) EXPECT_GE(static_cast<unsigned char>(ch), 32u) << "announced: " << name;
  }
}

}  // namespace
}  // namespace tobrix
