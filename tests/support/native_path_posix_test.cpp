// native_path_posix_test.cpp - engine names and POSIX system names convert both ways without losing a name.
#include <gtest/gtest.h>

#include <string>

#include "support/native_path_posix.h"

namespace tobrix {
namespace {

TEST(NativePath, EngineNamesBecomeUtf8WithSlashes) {
  struct Case {
    std::u16string engine;
    std::string native;
  };
  const Case cases[] = {
      {u"dir\\sub\\f.txt", "dir/sub/f.txt"},
      {u"\\abs\\x", "/abs/x"},
      {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
      {u"\xD83D\xDE00.txt", "\xF0\x9F\x98\x80.txt"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToNativePath(c.engine), c.native);
    EXPECT_EQ(FromNativePath(c.native), c.engine);
  }
}

TEST(NativePath, MalformedSystemNamesSurvive) {
  // Bytes that do not form UTF-8 are kept one character per byte.
  EXPECT_EQ(FromNativePath("a\xFF/b"), u"a\u00ff\\b");
  EXPECT_EQ(FromNativePath("\xC3"), u"\u00c3");
  EXPECT_EQ(FromNativePath("\xF4\x90\x80\x80z"), u"\u00f4\u0090\u0080\u0080z");
}

}  // namespace
}  // namespace tobrix
