// The entry selection the front end sets up for the engine: the single mask "*" selects
// every entry with the result 1; with several masks the first matching one is reported.
#include <gtest/gtest.h>

#include <string>

#include "sfx/settings.h"

namespace tobrix {
namespace {

TEST(EntrySelection, StarSelectsEveryEntry) {
  SfxSettings settings;
  EXPECT_EQ(settings.IsEntrySelected(u"a.txt", false, kMatchPathMode), 0);  // no mask, nothing selected
  settings.AddFileMask(u"*");
  const std::pair<std::u16string_view, bool> entries[] = {
      {u"a.txt", false}, {u"dir\\sub\\b.bin", false}, {u"dir", true}, {u"dir\\", true}, {u"noext", false},
  };
  for (const auto& [name, isFolder] : entries) {
    EXPECT_EQ(settings.IsEntrySelected(name, isFolder, kMatchPathMode), 1) << std::string(name.begin(), name.end());
  }
}

TEST(EntrySelection, FirstMatchingMaskIsReported) {
  SfxSettings settings;
  settings.AddFileMask(u"*.txt");
  settings.AddFileMask(u"docs");
  settings.AddFileMask(u"*");
  EXPECT_EQ(settings.IsEntrySelected(u"readme.TXT", false, kMatchPathMode), 1);
  EXPECT_EQ(settings.IsEntrySelected(u"docs\\guide.pdf", false, kMatchPathMode), 2);
  EXPECT_EQ(settings.IsEntrySelected(u"bin\\app.exe", false, kMatchPathMode), 3);
  settings.Reset();
  EXPECT_EQ(settings.IsEntrySelected(u"readme.txt", false, kMatchPathMode), 0);
}

}  // namespace
}  // namespace tobrix
