// setup_launch_test.cpp - a setup command splits into file and parameters as the launcher
// states, the exit delay follows only documents in temporary mode, and only folders named
// QalSFX... are ever removed.
#include <gtest/gtest.h>

#include "sfx/setup_launch.h"

namespace tobrix {
namespace {

struct SplitCase {
  const char16_t* command;
  const char16_t* file;
  const char16_t* parameters;  // null: no parameter part
};

TEST(SetupLaunch, SplitsFileAndParameters) {
  const SplitCase cases[] = {
      {u"setup.exe /silent", u"setup.exe", u"/silent"},
      {u"\"my setup.exe\" /s", u"my setup.exe", u" /s"},
      {u"setup.exe/s", u"setup.exe", u"/s"},
      {u"setup.exe", u"setup.exe", nullptr},
      {u"/x", u"/x", nullptr},  // a "/" with nothing before it belongs to the file
      {u"\"unclosed name", u"unclosed name", nullptr},
      {u"a\"b c\"d e", u"a\"b c", u"d e"},  // the closing quote became the blank that ends the file
      {u"run.sh first \"two words\"", u"run.sh", u"first \"two words\""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case of " << std::u16string(c.command).size() << " characters");
    SetupCommandParts parts = SplitSetupCommand(c.command);
    EXPECT_EQ(parts.file, c.file);
    ASSERT_EQ(parts.parameters.has_value(), c.parameters != nullptr);
    if (c.parameters != nullptr) {
      EXPECT_EQ(*parts.parameters, c.parameters);
    }
  }
}

TEST(SetupLaunch, ExitDelayOnlyAfterDocumentsInTemporaryMode) {
  // isProgram, tempMode, presetup, setupCodeGiven -> delay
  EXPECT_EQ(ExitDelayAfter(false, true, false, false, 0), kDocumentExitDelay);
  EXPECT_EQ(ExitDelayAfter(true, true, false, false, 0), 0u);
  EXPECT_EQ(ExitDelayAfter(false, false, false, false, 0), 0u);
  EXPECT_EQ(ExitDelayAfter(false, true, true, false, 0), 0u);
  EXPECT_EQ(ExitDelayAfter(false, true, false, true, 5), 5u);
}

TEST(SetupLaunch, OnlyQalSfxFoldersAreRemovable) {
  EXPECT_TRUE(IsRemovableTempFolder(u"C:\\Temp\\QalSFX0"));
  EXPECT_TRUE(IsRemovableTempFolder(u"\\tmp\\qalsfx12"));
  EXPECT_FALSE(IsRemovableTempFolder(u"C:\\Temp\\QalSF"));
  EXPECT_FALSE(IsRemovableTempFolder(u"C:\\QalSFX0\\other"));
  EXPECT_FALSE(IsRemovableTempFolder(u""));
  EXPECT_FALSE(IsRemovableTempFolder(u"C:\\Temp\\QalSFX0\\"));  // no last component
}

TEST(SetupLaunch, ExtensionOfTheNamePart) {
  EXPECT_EQ(FileExtension(u"driver.INF"), u".INF");
  EXPECT_TRUE(EqualsIgnoringAsciiCase(FileExtension(u"dir.x\\driver.inf"), u".INF"));
  EXPECT_EQ(FileExtension(u"dir.x\\name"), u"");
}

}  // namespace
}  // namespace tobrix
