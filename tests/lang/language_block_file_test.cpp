// language_block_file_test.cpp - start-up loads the block from a real module file through
// the file object, finds bare names beside the module and reports nothing on failure.
#include "lang/language_block_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zip_fixture.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;

class LanguageBlockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lang_block_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a module image, the block and the ZIP fixture into dir_/name.
  std::u16string WriteInstaller(const std::string& name, const std::string& block) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    const std::string image(70000, 'M');
    out << image << block;
    out.write(reinterpret_cast<const char*>(kZipFixture), sizeof kZipFixture);
    return path.u16string();
  }

  fs::path dir_;
};

TEST_F(LanguageBlockFile, LoadsTheBlockInFrontOfTheArchive) {
  const std::u16string path = WriteInstaller("setup.exe",
      "***messages***\r\n:STRINGS\r\nIDS_DONE \"Schlie\xdf" "en\"\r\n:DIALOG STARTDLG\r\nIDOK Installieren\r\n");
  ErrorReporter reporter;
  LanguageText store;
  LoadLanguageBlock(store, reporter, path, path);
  ASSERT_EQ(store.entries().size(), 2u);
  // The default ANSI code page of both builds maps 0xDF to U+00DF.
  EXPECT_EQ(*store.FindText("s:IDS_DONE"), u"Schlie\u00dfen");
  EXPECT_EQ(*store.FindText("$STARTDLG:IDOK"), u"Installieren");
  EXPECT_FALSE(store.IsRightToLeft());
  EXPECT_EQ(reporter.ExitCode(), 0u);
}

TEST_F(LanguageBlockFile, BareNamesAreTakenFromTheModuleFolder) {
  const std::u16string module = (dir_ / "setup.exe").u16string();
  WriteInstaller("other.exe", "***messages***\r\n:DIRECTION RTL\r\nIDS_DONE x\r\n");
  ErrorReporter reporter;
  LanguageText store;
  LoadLanguageBlock(store, reporter, u"other.exe", module);
  EXPECT_EQ(store.entries().size(), 1u);
  EXPECT_TRUE(store.IsRightToLeft());
}

TEST_F(LanguageBlockFile, MissingFileOrNoBlockLeavesTheStoreEmpty) {
  ErrorReporter reporter;
  LanguageText store;
  LoadLanguageBlock(store, reporter, (dir_ / "absent.exe").u16string(), u"");
  EXPECT_TRUE(store.empty());
  const std::u16string plain = WriteInstaller("plain.exe", "");
  LoadLanguageBlock(store, reporter, plain, plain);
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(reporter.ExitCode(), 0u);
}

}  // namespace
}  // namespace tobrix
