// path_utils_test.cpp - path rules cut, join and split names exactly, and entry names never leave the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/path_utils.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

// Windows has drive-relative current folders; the POSIX build does not.
bool WindowsPaths() { return detail::HasCurrentDrive(); }

// The current folder in the form ExpandFullPath and ToLongPath produce.
std::u16string CurrentFolderText() {
  // On POSIX this text has slashes, but the functions under test answer with backslashes, so it is
  // converted below before it can be compared.
  std::u16string folder = std::filesystem::current_path().u16string();
  if (!WindowsPaths()) {
    for (char16_t& c : folder) {
      if (c == u'/') c = u'\\';
    }
  }
  return folder;
}

// Building a string from a null pointer is undefined, so null gets a text of its own and shows up
// as a failed comparison instead of a crash.
std::u16string Str(const char16_t* s) { return s != nullptr ? std::u16string(s) : std::u16string(u"<null>"); }

TEST(PathUtils, DrivesAndAbsolutePaths) {
  struct Case {
    const char16_t* path;
    bool drive;
    bool absolute;
  };
  // A drive alone does not make a path absolute: "C:" and "C:x" lack the separator after the
  // colon. A network path needs two backslashes, so "//srv/s" does not count, and a digit is no
  // drive letter.
  const Case cases[] = {
      {u"C:", true, false},         {u"c:\\x", true, true},      {u"C:/x", true, true},
      {u"C:x", true, false},        {u"\\\\srv\\s", false, true}, {u"\\x", false, false},
      {u"1:\\x", false, false},     {u"", false, false},         {u"//srv/s", false, false},
  };
  for (const Case& c : cases) {
    // The message gives the length of the path to tell the rows apart, as the 16-bit text is not
    // printed directly.
    EXPECT_EQ(StartsWithDrive(c.path), c.drive) << Str(c.path).size();
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << Str(c.path).size();
  }
}

TEST(PathUtils, NameStartAndNamePart) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
  };
  // The colon ends the folder part just as both kinds of slash do, so "C:a.txt" has the name
  // "a.txt". A path that ends in a separator has an empty name.
  const Case cases[] = {
      {u"C:", u""},           {u"C:\\", u""},     {u"C:a.txt", u"a.txt"}, {u"dir/", u""},
      {u"a\\b/c.txt", u"c.txt"}, {u"plain", u"plain"}, {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(NameStart(c.path)), c.name);
  const char16_t path[] = u"dir\\x";
  // "dir\x" has five characters, so the last one is at index 4. For an empty text the result is
  // the start itself, never a place before it.
  EXPECT_EQ(LastChar(path), path + 4);
  const char16_t empty[] = u"";
  EXPECT_EQ(LastChar(empty), empty);
}

TEST(PathUtils, AppendSeparatorAndJoin) {
  struct Case {
    const char16_t* path;
    std::size_t capacity;
    const char16_t* result;
  };
  const Case appendCases[] = {
      {u"C:\\dir/", 2048, u"C:\\dir/\\"},  // a trailing slash does not count
      {u"C:\\dir\\", 2048, u"C:\\dir\\"},
      {u"", 2048, u""},
      {u"abc", 5, u"abc\\"},  // exactly fits with its terminator
      {u"abcd", 5, u"abcd"},  // length capacity - 1: no room
  };
  for (const Case& c : appendCases) {
    // The buffer always has the full size; only the capacity passed to the call is small, so a row
    // tests the limit the function is told about.
    char16_t buffer[kPathCapacity];
    CopyTextW(buffer, c.path, kPathCapacity);
    AppendSeparator(buffer, c.capacity);
    EXPECT_EQ(std::u16string(buffer), c.result);
  }

  struct JoinCase {
    const char16_t* folder;
    const char16_t* name;
    std::size_t capacity;
    const char16_t* result;
  };
  // No separator goes after a bare "C:", since "C:\x" would name another place than "C:x". With
  // capacity 7 there is room for six characters and the terminator, which gives "dir\fi".
  const JoinCase joinCases[] = {
      {u"C:", u"x", 2048, u"C:x"},
      {u"", u"x", 2048, u"x"},
      {u"C:\\", u"x", 2048, u"C:\\x"},
      {u"dir", u"sub\\f", 2048, u"dir\\sub\\f"},
      {u"dir", u"file", 7, u"dir\\fi"},  // cut to the output's capacity
  };
  for (const JoinCase& c : joinCases) {
    char16_t out[kPathCapacity];
    JoinPath(c.folder, c.name, out, c.capacity);
    EXPECT_EQ(std::u16string(out), c.result);
  }
  // The output may be the folder's own buffer.
  char16_t inPlace[kPathCapacity] = u"dir";
  JoinPath(inPlace, u"f", inPlace, kPathCapacity);
  EXPECT_EQ(std::u16string(inPlace), u"dir\\f");
  EXPECT_EQ(JoinPath(std::u16string(u"a"), std::u16string(u"b")), u"a\\b");
}

TEST(PathUtils, FolderPartAndCutToFolder) {
  struct Case {
    const char16_t* path;
    const char16_t* folderPart;
    const char16_t* cut;
  };
  // FolderPart keeps the last separator while CutToFolder drops it, except where it belongs to the
  // root: "C:\a" becomes "C:\" and "\a" becomes "\".
  const Case cases[] = {
      {u"C:\\dir\\a.txt", u"C:\\dir\\", u"C:\\dir"},
      {u"C:\\a", u"C:\\", u"C:\\"},
      {u"C:a", u"C:", u"C:"},
      {u"\\a", u"\\", u"\\"},
      {u"a", u"", u""},
      {u"x/y/z", u"x/y/", u"x/y"},
  };
  for (const Case& c : cases) {
    char16_t out[kPathCapacity];
    FolderPart(c.path, out, kPathCapacity);
    EXPECT_EQ(std::u16string(out), c.folderPart);
    char16_t buffer[kPathCapacity];
    CopyTextW(buffer, c.path, kPathCapacity);
    CutToFolder(buffer);
    EXPECT_EQ(std::u16string(buffer), c.cut);
  }
  // Five places hold four characters and the terminator, so the folder is cut in the middle of its
  // name.
  char16_t small[5];
  FolderPart(u"C:\\dir\\a.txt", small, 5);
  EXPECT_EQ(std::u16string(small), u"C:\\d");
}

TEST(PathUtils, Extensions) {
  struct Case {
    const char16_t* path;
    const char16_t* extension;  // of ExtensionOf, null for none
    const char16_t* replacement;
    const char16_t* replaced;
  };
  // Only a dot in the last name counts, so "dir.x\name" has no extension and gets one appended.
  // The replacement is given without its dot, and null removes the old extension together with its
  // dot. A name that starts with its only dot is all extension, so ".profile" becomes ".x".
  const Case cases[] = {
      {u"a.b.c", u".c", u"zip", u"a.b.zip"},
      {u"a.tar.gz", u".gz", u"zip", u"a.tar.zip"},
      {u".profile", u".profile", u"x", u".x"},
      {u"dir.x\\name", nullptr, u"zip", u"dir.x\\name.zip"},
      {u"a.txt", u".txt", nullptr, u"a"},
      {u"", nullptr, u"zip", u""},  // an empty path is left alone
  };
  for (const Case& c : cases) {
    const char16_t* ext = ExtensionOf(c.path);
    // None is reported as null and not as an empty string, so this case is checked apart from the
    // text comparison.
    if (c.extension == nullptr) {
      EXPECT_EQ(ext, nullptr) << Str(c.path).size();
    } else {
      EXPECT_EQ(Str(ext), c.extension);
    }
    char16_t buffer[kPathCapacity];
    CopyTextW(buffer, c.path, kPathCapacity);
    ReplaceExtension(buffer, c.replacement, kPathCapacity);
    EXPECT_EQ(std::u16string(buffer), c.replaced);
  }
  EXPECT_EQ(ExtensionOf(static_cast<const char16_t*>(nullptr)), nullptr);
  // Each append is cut to the capacity.
  char16_t buffer[8];
  // Seven characters and the terminator fill the buffer. After ".e" is cut off, "setup" and the
  // dot take six places, which leaves room for one character of "z01".
  CopyTextW(buffer, u"setup.e", 8);
  ReplaceExtension(buffer, u"z01", 8);
  EXPECT_EQ(std::u16string(buffer), u"setup.z");
}

TEST(PathUtils, ReplaceNameAndRootPart) {
  char16_t path[kPathCapacity] = u"C:\\dir\\old.txt";
  ReplaceName(path, u"new.bin", kPathCapacity);
  EXPECT_EQ(std::u16string(path), u"C:\\dir\\new.bin");
  // The folder "C:\dir\" takes seven of the ten places and the terminator one, so two characters
  // of the new name remain.
  ReplaceName(path, u"longer-name", 10);
  EXPECT_EQ(std::u16string(path), u"C:\\dir\\lo");

  struct Case {
    const char16_t* path;
    std::size_t capacity;
    const char16_t* root;
  };
  // A drive root always comes out with its backslash, even for "D:relative", which has none. A
  // network root needs both server and share; the separator after the share is included only if
  // the path has one.
  const Case cases[] = {
      {u"c:\\x", 2048, u"c:\\"},
      {u"D:relative", 2048, u"D:\\"},
      {u"\\\\srv", 2048, u""},
      {u"\\\\srv\\share", 2048, u"\\\\srv\\share"},
      {u"\\\\srv\\share\\dir\\f", 2048, u"\\\\srv\\share\\"},
      {u"\\\\srv\\share\\dir", 12, u""},  // the 12 characters of the root do not fit into 12
      {u"\\\\srv\\share\\dir", 13, u"\\\\srv\\share\\"},
      {u"//srv/share/x", 2048, u""},  // only backslashes count here
      {u"relative\\x", 2048, u""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the rows with an empty root prove the function clears the output
    // and does not just leave it untouched.
    char16_t out[kPathCapacity] = u"junk";
    RootPart(c.path, out, c.capacity);
    EXPECT_EQ(std::u16string(out), c.root) << std::u16string(c.path).size();
  }
}

TEST(PathUtils, BackslashesAndSanitize) {
  char16_t buffer[kPathCapacity] = u"a/b\\c/";
  // Input and output are the same buffer, which works because each character is replaced by
  // exactly one.
  ToBackslashes(buffer, buffer, kPathCapacity);
  EXPECT_EQ(std::u16string(buffer), u"a\\b\\c\\");
  char16_t small[4];
  ToBackslashes(u"a/b/c", small, 4);
  EXPECT_EQ(std::u16string(small), u"a\\b");

  struct Case {
    const char16_t* name;
    const char16_t* sanitized;
  };
  // A colon is kept only as the second character, where it can belong to a drive: "a:b?c" keeps
  // it, "ab:c" does not, and in "C:\x:y" only the first one stays. Control characters such as 0x01
  // and 0x1f are replaced like the reserved signs, while the final dot stays.
  const Case cases[] = {
      {u"a:b?c", u"a:b_c"},
      {u"ab:c", u"ab_c"},
      {u"C:\\x:y", u"C:\\x_y"},
      {u"<a>|\"*\x01\x1f.", u"_a______."},
      {u"plain name.txt", u"plain name.txt"},
  };
  for (const Case& c : cases) {
    char16_t name[kPathCapacity];
    CopyTextW(name, c.name, kPathCapacity);
    SanitizeName(name);
    EXPECT_EQ(std::u16string(name), c.sanitized);
  }
}

TEST(PathUtils, SafeRelativeNameKeepsNamesInside) {
  struct Case {
    const char16_t* name;
    const char16_t* kept;
  };
  // Parent steps are not resolved; everything up to and including the last ".." with a separator
  // behind it is dropped, so "a/../../b" gives "b". In "dir/.." no separator follows the dots, so
  // the name stays whole, whereas ".." alone gives an empty name. Drives, server and share, and
  // leading separators go too, also when they appear again behind a parent step.
  const Case cases[] = {
      {u"C:\\Windows\\x", u"Windows\\x"},
      {u"\\\\server\\share\\dir\\f", u"dir\\f"},
      {u"/etc/x", u"etc/x"},
      {u"../a", u"a"},
      {u"a/../../b", u"b"},
      {u"..\\..\\a", u"a"},
      {u"\\\\?\\C:\\x", u"x"},
      {u"a:b", u"b"},
      {u"..", u""},
      {u"...", u"..."},
      {u"dir/..", u"dir/.."},
      {u"C:..\\x", u"x"},
      {u"\\\\srv", u"srv"},
      {u"dir\\..\\/..\\f", u"f"},  // mixed separators in parent groups
      {u"./.\\x", u"x"},
      {u".hidden\\f", u".hidden\\f"},  // dots not followed by a separator stay
      {u"C:\\..\\..\\C:\\..\\x", u"x"},
      {u"dir\\sub\\f.txt", u"dir\\sub\\f.txt"},
  };
  for (const Case& c : cases) {
    // With a null output and capacity 0 nothing is copied; the returned pointer alone tells where
    // the kept part begins.
    const char16_t* kept = SafeRelativeName(c.name, nullptr, 0);
    EXPECT_EQ(std::u16string(kept), c.kept) << "input length " << std::u16string(c.name).size();
    // The kept part is a suffix of the name, and copying into the name's own buffer works.
    char16_t buffer[kPathCapacity];
    CopyTextW(buffer, c.name, kPathCapacity);
    SafeRelativeName(buffer, buffer, kPathCapacity);
    EXPECT_EQ(std::u16string(buffer), c.kept);
  }
  char16_t small[3];
  SafeRelativeName(u"C:\\abc", small, 3);
  EXPECT_EQ(std::u16string(small), u"ab");
}

TEST(PathUtils, ToLongPathAbsoluteForms) {
  struct Case {
    const char16_t* path;
    std::size_t capacity;
    bool ok;
    const char16_t* result;
  };
  // The prefix "\\?\" adds four characters to the four of "C:\a", and the terminator makes nine.
  // For a network path "\\?\UNC" replaces the first of its two backslashes, so "\\srv\share\f"
  // grows to 19 characters and needs 20 places.
  const Case cases[] = {
      {u"C:\\a", 9, true, u"\\\\?\\C:\\a"},
      {u"C:\\a", 8, false, nullptr},  // needs 9 with the terminator
      {u"C:/a/b", 2048, true, u"\\\\?\\C:/a/b"},  // slashes stay
      {u"\\\\srv\\share\\f", 2048, true, u"\\\\?\\UNC\\srv\\share\\f"},
      {u"\\\\srv\\share\\f", 19, false, nullptr},
      {u"\\\\srv\\share\\f", 20, true, u"\\\\?\\UNC\\srv\\share\\f"},
      {u"", 2048, false, nullptr},
  };
  for (const Case& c : cases) {
    char16_t out[kPathCapacity];
    EXPECT_EQ(ToLongPath(c.path, out, c.capacity), c.ok) << std::u16string(c.path).size();
    // The output is compared only after a success; the rows that fail promise nothing about its
    // content.
    if (c.ok) {
      EXPECT_EQ(std::u16string(out), c.result);
    }
  }
}

TEST(PathUtils, ToLongPathRelativeUsesCurrentFolder) {
  const std::u16string current = CurrentFolderText();
  char16_t out[kPathCapacity];
  if (!WindowsPaths()) {
    // Without drive-relative folders there is no extended form of a relative name.
    EXPECT_FALSE(ToLongPath(u".\\x", out, kPathCapacity));
    EXPECT_FALSE(ToLongPath(u"\\x", out, kPathCapacity));
    return;
  }
  std::u16string withSeparator = current;
  // The current folder can be a root, which already ends in a separator and must not get a second
  // one.
  if (withSeparator.back() != u'\\') withSeparator += u'\\';
  struct Case {
    const char16_t* path;
    std::u16string result;
  };
  // "\x" takes only the drive, the first two characters of the current folder. A leading ".\" or
  // "./" is removed, but "..\" stays unresolved, and ".cfg" must not lose its dot, as no separator
  // follows it.
  const Case cases[] = {
      {u"\\x", u"\\\\?\\" + current.substr(0, 2) + u"\\x"},
      {u".\\x", u"\\\\?\\" + withSeparator + u"x"},
      {u"./x", u"\\\\?\\" + withSeparator + u"x"},
      {u"..\\x", u"\\\\?\\" + withSeparator + u"..\\x"},
      {u".cfg", u"\\\\?\\" + withSeparator + u".cfg"},
      {u"a/b", u"\\\\?\\" + withSeparator + u"a/b"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ToLongPath(c.path, out, kPathCapacity));
    EXPECT_EQ(std::u16string(out), c.result);
  }
  // Four characters of prefix, the folder, one for "x" and one for the terminator make the
  // folder's length plus 6.
  EXPECT_FALSE(ToLongPath(u"x", out, withSeparator.size() + 5));  // "\\?\" + folder + "x" needs one more
  EXPECT_TRUE(ToLongPath(u"x", out, withSeparator.size() + 6));
}

TEST(PathUtils, ExpandFullPath) {
  const std::u16string current = CurrentFolderText();
  std::u16string withSeparator = current;
  if (withSeparator.back() != u'\\') withSeparator += u'\\';
  EXPECT_EQ(ExpandFullPath(std::u16string(u"a\\b.txt")), withSeparator + u"a\\b.txt");
  // Here "." and ".." are resolved, unlike in ToLongPath, which copies a parent step as it is.
  EXPECT_EQ(ExpandFullPath(std::u16string(u"a\\.\\sub\\..\\b.txt")), withSeparator + u"a\\b.txt");
  // An empty name stays empty and does not turn into the current folder.
  EXPECT_EQ(ExpandFullPath(std::u16string(u"")), u"");
  if (WindowsPaths()) {
    EXPECT_EQ(ExpandFullPath(std::u16string(u"C:\\x\\..\\y")), u"C:\\y");
  } else {
    // The separator at the end survives the clean-up, and in the next line parent steps above the
    // root stop at the root.
    EXPECT_EQ(ExpandFullPath(std::u16string(u"/x/../y/")), u"\\y\\");
    EXPECT_EQ(ExpandFullPath(std::u16string(u"\\..\\..")), u"\\");
  }
  // Cut to the caller's capacity; the output may be the name's buffer.
  char16_t small[4] = u"a";
  ExpandFullPath(small, small, 4);
  // Three characters of the current folder fit beside the terminator; the "a" itself is cut away.
  EXPECT_EQ(std::u16string(small), withSeparator.substr(0, 3));
  char16_t empty[4] = u"zz";
  // A null name must still write the output, so the old "zz" has to be gone.
  ExpandFullPath(nullptr, empty, 4);
  EXPECT_EQ(std::u16string(empty), u"");
}

}  // namespace
}  // namespace tobrix
