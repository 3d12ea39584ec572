// file_system_test.cpp - folder trees, one-folder creation, attributes, deletion, times
// on read-only files, look-ups, mask searches and the recursive folder delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "engine/system_error.h"
#include "files_test_support.h"
#include "support/file_system.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tobrix {
namespace {

using test::TempFolder;

const std::u16string kSep = TempFolder::Separator();

bool RunningAsRoot() {
#ifdef _WIN32
  return false;  // Wine run as root also hides protection; handled where it matters
#else
  return geteuid() == 0;
#endif
}

std::set<std::u16string> SearchNames(std::u16string_view mask, bool* error = nullptr) {
  MaskSearch search(mask);
  FoundFile found;
  std::set<std::u16string> names;
  while (search.Next(found)) {
    std::u16string_view n = found.Name();
    names.emplace(n.substr(n.find_last_of(u"\\/") + 1));
  }
  if (error != nullptr) *error = found.error;
  return names;
}

TEST(MakeFolderTree, CreatesEveryLevelAndReportsTheLast) {
  TempFolder dir;
  const std::u16string base = dir.Name();
  // skip last: the name part (a file name) is not made; true because a\b is new.
  EXPECT_TRUE(MakeFolderTree(base + kSep + u"a" + kSep + u"b" + kSep + u"c.txt", true));
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(dir.Name(u"a" + kSep + u"b"))));
  EXPECT_FALSE(PathExists(dir.Name(u"a" + kSep + u"b" + kSep + u"c.txt")));
  // Again: every level exists already, so the last attempt fails.
  EXPECT_FALSE(MakeFolderTree(base + kSep + u"a" + kSep + u"b" + kSep + u"c.txt", true));
  // A trailing separator: no attempt beyond the last separator.
  EXPECT_TRUE(MakeFolderTree(base + kSep + u"x" + kSep + u"y" + kSep, false));
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(dir.Name(u"x" + kSep + u"y"))));
  // Without skip: the whole path is made too.
  EXPECT_TRUE(MakeFolderTree(base + kSep + u"p" + kSep + u"q", false));
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(dir.Name(u"p" + kSep + u"q"))));
  // Mixed separators count alike.
  EXPECT_TRUE(MakeFolderTree(base + u"/m\\n/o", false));
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(dir.Name(u"m" + kSep + u"n" + kSep + u"o"))));
  EXPECT_FALSE(MakeFolderTree(u"", false));
}

TEST(MakeFolderTree, RelativePathAndNothingToDo) {
  TempFolder dir;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(MakeFolderTree(u"rel\\sub\\file.txt", true));
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(u"rel\\sub")));
  EXPECT_TRUE(MakeFolderTree(u"file.txt", true));  // no separator, skip last: no attempt
  std::filesystem::current_path(saved);
}

TEST(MakeFolder, FailsOnExistingAndSetsAttributes) {
  TempFolder dir;
  EXPECT_TRUE(MakeFolder(dir.Name(u"f"), false, 0));
  EXPECT_FALSE(MakeFolder(dir.Name(u"f"), false, 0));
  dir.WriteFile(u"file", "x");
  EXPECT_FALSE(MakeFolder(dir.Name(u"file"), false, 0));
#ifdef _WIN32
  const std::uint32_t attribute = kAttrHidden;  // Wine keeps no read-only bit on folders
  EXPECT_TRUE(MakeFolder(dir.Name(u"attr"), true, attribute));
  EXPECT_NE(ReadAttributes(dir.Name(u"attr")) & attribute, 0u);
  EXPECT_TRUE(ClearAttributes(dir.Name(u"attr")));
  EXPECT_EQ(ReadAttributes(dir.Name(u"attr")) & attribute, 0u);
#else
  // Read-only, the one attribute POSIX could hold, is ignored on a folder as Windows
  // ignores it: a folder without write permission would lock out its own contents
  // (mode bits, since root passes every permission check).
  EXPECT_TRUE(MakeFolder(dir.Name(u"attr"), true, kAttrReadOnly));
  EXPECT_EQ(ReadAttributes(dir.Name(u"attr")) & kAttrReadOnly, 0u);
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "attr").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
#endif
}

#ifdef _WIN32
TEST(MakeFolder, TrailingDotGoesThroughTheExtendedForm) {
  TempFolder dir;
  EXPECT_TRUE(MakeFolder(dir.Name(u"dotted."), false, 0));
  EXPECT_EQ(SearchNames(dir.Name(u"*")), std::set<std::u16string>{u"dotted."});
  EXPECT_TRUE(MakeFolder(dir.Name(u"plain"), false, 0));
  EXPECT_FALSE(MakeFolder(dir.Name(u"plain."), false, 0));  // "plain" exists
  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"dotted.")));
}
#endif

TEST(Attributes, ReadOnlyRoundTripAndMissing) {
  TempFolder dir;
  dir.WriteFile(u"a.txt", "x");
  const std::u16string a = dir.Name(u"a.txt");
  EXPECT_TRUE(IsPlainAttr(ReadAttributes(a)));
  EXPECT_FALSE(IsFolderAttr(ReadAttributes(a)));
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(dir.Name())));
  EXPECT_TRUE(WriteAttributes(a, kAttrReadOnly));
  EXPECT_FALSE(IsPlainAttr(ReadAttributes(a)));
  EXPECT_TRUE(ClearAttributes(a));
  EXPECT_TRUE(IsPlainAttr(ReadAttributes(a)));
  EXPECT_EQ(ReadAttributes(dir.Name(u"none")), kInvalidFileAttributes);
  EXPECT_FALSE(PathExists(dir.Name(u"none")));
  EXPECT_FALSE(WriteAttributes(dir.Name(u"none"), 0));
  EXPECT_FALSE(IsFolderAttr(kInvalidFileAttributes));
}

TEST(Remove, FilesAndFolders) {
  TempFolder dir;
  dir.WriteFile(u"f", "x");
  ASSERT_TRUE(MakeFolder(dir.Name(u"d"), false, 0));
  EXPECT_FALSE(RemoveFile(dir.Name(u"d")));   // a folder is not a file
  EXPECT_TRUE(RemoveFile(dir.Name(u"f")));
  EXPECT_FALSE(RemoveFile(dir.Name(u"f")));
  EXPECT_EQ(ClassifySystemError(GetLastSystemError()), SystemErrorKind::kFileNotFound);
  dir.WriteFile(u"d" + kSep + u"inner", "x");
  EXPECT_FALSE(RemoveFolder(dir.Name(u"d")));  // not empty
  EXPECT_TRUE(RemoveFile(dir.Name(u"d" + kSep + u"inner")));
  EXPECT_TRUE(RemoveFolder(dir.Name(u"d")));
  EXPECT_FALSE(PathExists(dir.Name(u"d")));
}

TEST(ApplyFileTimes, ReadOnlyFileGetsTimesAndStaysReadOnly) {
  TempFolder dir;
  dir.WriteFile(u"ro.txt", "x");
  const std::u16string name = dir.Name(u"ro.txt");
  ASSERT_TRUE(WriteAttributes(name, kAttrReadOnly));
  const std::uint64_t t = 13000000000ull * 1000000000ull;  // a time in 2012
  ApplyFileTimes(name, t, 0, t + 1000000000ull);
  FoundFile found;
  ASSERT_TRUE(LookUpName(name, found));
  EXPECT_EQ(found.modificationTime, t);
  EXPECT_EQ(found.accessTime, t + 1000000000ull);
  EXPECT_NE(found.attributes & kAttrReadOnly, 0u);
  // Nothing given: only opened and closed, times unchanged.
  ApplyFileTimes(name, 0, 0, 0);
  ASSERT_TRUE(LookUpName(name, found));
  EXPECT_EQ(found.modificationTime, t);
  // Folders take times too.
  ASSERT_TRUE(MakeFolder(dir.Name(u"sub"), false, 0));
  ApplyFileTimes(dir.Name(u"sub"), t, 0, 0);
  ASSERT_TRUE(LookUpName(dir.Name(u"sub"), found));
  EXPECT_EQ(found.modificationTime, t);
  EXPECT_TRUE(found.isFolder);
  ClearAttributes(name);
}

TEST(LookUpName, ExactNamesOnlyAndMissingLeavesTimes) {
  TempFolder dir;
  dir.WriteFile(u"data.bin", "12345");
  FoundFile found;
  ASSERT_TRUE(LookUpName(dir.Name(u"data.bin"), found));
  EXPECT_EQ(found.size, 5u);
  EXPECT_FALSE(found.isFolder);
  EXPECT_EQ(found.Name(), dir.Name(u"data.bin"));
  EXPECT_NE(found.modificationTime, 0u);
  EXPECT_EQ(found.writeFileTime * 100, found.modificationTime);

  FoundFile missing;
  missing.modificationTime = 7;
  EXPECT_FALSE(LookUpName(dir.Name(u"d*ta.bin"), missing));  // wildcards: never asked
  EXPECT_FALSE(LookUpName(dir.Name(u"none.bin"), missing));
  EXPECT_FALSE(missing.error);
  EXPECT_EQ(missing.modificationTime, 7u);
}

TEST(MaskSearch, MatchesNeverDotsAndEnds) {
  TempFolder dir;
  dir.WriteFile(u"a.txt", "1");
  dir.WriteFile(u"b.txt", "22");
  dir.WriteFile(u"c.log", "333");
  ASSERT_TRUE(MakeFolder(dir.Name(u"sub"), false, 0));
  bool error = true;
  EXPECT_EQ(SearchNames(dir.Name(u"*"), &error), (std::set<std::u16string>{u"a.txt", u"b.txt", u"c.log", u"sub"}));
  EXPECT_FALSE(error);
  EXPECT_EQ(SearchNames(dir.Name(u"*.txt")), (std::set<std::u16string>{u"a.txt", u"b.txt"}));
  EXPECT_EQ(SearchNames(dir.Name(u"?.log")), (std::set<std::u16string>{u"c.log"}));
  EXPECT_EQ(SearchNames(dir.Name(u"sub" + kSep + u"*"), &error), std::set<std::u16string>{});
  EXPECT_FALSE(error);
  EXPECT_EQ(SearchNames(dir.Name(u"*.none"), &error), std::set<std::u16string>{});
  EXPECT_FALSE(error);  // finding nothing is not an error
  EXPECT_EQ(SearchNames(dir.Name(u"missing" + kSep + u"*"), &error), std::set<std::u16string>{});
  EXPECT_FALSE(error);

  MaskSearch empty;
  FoundFile found;
  EXPECT_FALSE(empty.Next(found));
  // Full names carry the mask's folder part; flags and sizes come along.
  MaskSearch search(dir.Name(u"c.*"));
  ASSERT_TRUE(search.Next(found));
  EXPECT_EQ(found.Name(), dir.Name(u"c.log"));
  EXPECT_EQ(found.size, 3u);
  EXPECT_FALSE(search.Next(found));
  EXPECT_FALSE(found.error);
}

TEST(MaskSearch, RefusedFolderSetsTheErrorFlag) {
  if (RunningAsRoot()) GTEST_SKIP() << "access rights do not bind root";
#ifdef _WIN32
  GTEST_SKIP() << "needs an access-control list; Wine maps only the read-only bit";
#else
  TempFolder dir;
  ASSERT_TRUE(MakeFolder(dir.Name(u"locked"), false, 0));
  std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::none);
  bool error = false;
  EXPECT_TRUE(SearchNames(dir.Name(u"locked/*"), &error).empty());
  EXPECT_TRUE(error);
  std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
#endif
}

TEST(DeleteFolderTree, RemovesEverythingIncludingReadOnlyEntries) {
  TempFolder dir;
  ASSERT_TRUE(MakeFolderTree(dir.Name(u"tree" + kSep + u"a" + kSep + u"b" + kSep), false));
  dir.WriteFile(u"tree" + kSep + u"top.txt", "x");
  dir.WriteFile(u"tree" + kSep + u"a" + kSep + u"b" + kSep + u"deep.txt", "y");
  dir.WriteFile(u"tree" + kSep + u"a" + kSep + u"ro.txt", "z");
  ASSERT_TRUE(WriteAttributes(dir.Name(u"tree" + kSep + u"a" + kSep + u"ro.txt"), kAttrReadOnly));
  // A read-only folder (POSIX: no write permission, so its entries cannot go unless the
  // delete gives it back; Windows keeps the bit only for files under Wine).
  ASSERT_TRUE(WriteAttributes(dir.Name(u"tree" + kSep + u"a" + kSep + u"b"), kAttrReadOnly));

  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"tree") + kSep));  // a trailing separator names the same folder
  EXPECT_FALSE(PathExists(dir.Name(u"tree")));

  EXPECT_FALSE(DeleteFolderTree(dir.Name(u"tree")));  // nothing of that name
  dir.WriteFile(u"plain.txt", "x");
  EXPECT_FALSE(DeleteFolderTree(dir.Name(u"plain.txt")));  // not a folder
  EXPECT_TRUE(PathExists(dir.Name(u"plain.txt")));
}

TEST(DeleteFolderTree, DeeperThanTheShortPathLimit) {
  TempFolder dir;
  std::u16string path = dir.Name(u"deep");
  const std::u16string level(40, u'd');
  while (path.size() < 400) path += kSep + level;
  ASSERT_TRUE(MakeFolderTree(path, false));
  dir.WriteFile(path.substr(dir.Name().size() + 1) + kSep + u"leaf.txt", "x");
  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"deep")));
  EXPECT_FALSE(PathExists(dir.Name(u"deep")));
  EXPECT_TRUE(std::filesystem::exists(dir.path()));  // nothing outside the tree went
}

#ifndef _WIN32
// Links made by the system's own calls; under Wine CreateSymbolicLinkW is a stub that
// makes nothing, so the Windows side of these cases is run end to end with links the
// host makes (tests/wine/test_temp_folder.py).
TEST(DeleteFolderTree, LinksGoAsLinksAndWhatTheyPointAtStays) {
  TempFolder dir;
  ASSERT_TRUE(MakeFolderTree(dir.Name(u"tree" + kSep + u"sub" + kSep), false));
  ASSERT_TRUE(MakeFolder(dir.Name(u"outside"), false, 0));
  dir.WriteFile(u"outside" + kSep + u"keep.txt", "keep");
  ASSERT_TRUE(MakeFolder(dir.Name(u"outside" + kSep + u"empty"), false, 0));
  const std::filesystem::path tree = dir.path() / "tree";
  std::filesystem::create_directory_symlink(dir.path() / "outside", tree / "folder-link");
  std::filesystem::create_directory_symlink(dir.path() / "outside" / "empty", tree / "sub" / "empty-link");
  std::filesystem::create_symlink(dir.path() / "outside" / "keep.txt", tree / "file-link");
  std::filesystem::create_symlink(dir.path() / "missing", tree / "dangling");

  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"tree")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree)));
  EXPECT_EQ(dir.ReadFile(u"outside" + kSep + u"keep.txt"), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "outside" / "empty"));

  // A name that is itself a link to a folder loses the link, never the folder's contents.
  std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "top-link");
  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"top-link")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "top-link")));
  EXPECT_EQ(dir.ReadFile(u"outside" + kSep + u"keep.txt"), "keep");
  // A link to a file is no folder.
  std::filesystem::create_symlink(dir.path() / "outside" / "keep.txt", dir.path() / "top-file-link");
  EXPECT_FALSE(DeleteFolderTree(dir.Name(u"top-file-link")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "top-file-link"));
}

// Deeper than any path the system takes in one piece: the delete walks by descriptors.
TEST(DeleteFolderTree, DeeperThanAPathTheSystemTakes) {
  TempFolder dir;
  const std::string level(200, 'x');
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 30; ++i) {  // 30 * 201 characters: beyond PATH_MAX (4096)
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0700), 0);
    int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int file = openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0400);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"x" + std::u16string(199, u'x'))));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DeleteFolderTree, ClosedFolderInsideIsOpenedForItsOwner) {
  if (RunningAsRoot()) GTEST_SKIP() << "access rights do not bind root";
  TempFolder dir;
  ASSERT_TRUE(MakeFolderTree(dir.Name(u"tree" + kSep + u"closed" + kSep), false));
  dir.WriteFile(u"tree" + kSep + u"closed" + kSep + u"f.txt", "x");
  std::filesystem::permissions(dir.path() / "tree" / "closed", std::filesystem::perms::none);
  EXPECT_TRUE(DeleteFolderTree(dir.Name(u"tree")));
  EXPECT_FALSE(PathExists(dir.Name(u"tree")));
}
#endif

}  // namespace
}  // namespace tobrix
