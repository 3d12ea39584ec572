// wildcard_test.cpp - masks select the names Windows users expect, and name comparisons ignore case beyond ASCII.
#include <gtest/gtest.h>

#include <string>

#include "support/wildcard.h"

namespace tobrix {
namespace {

TEST(Wildcard, MatchWildcard) {
  struct Case {
    const char16_t* mask;
    const char16_t* name;
    bool match;
  };
  // A star spans dots, and a mask dot also matches the end of the name, so "abc." and "abc.*" take
  // "abc". In "a.b" the b still needs a character, so "a" fails. "*." takes names without an
  // extension or with a trailing dot. A final star accepts an empty rest.
  const Case cases[] = {
      {u"*", u"", true},
      {u"*", u"anything.at.all", true},
      {u"*.*", u"readme", true},
      {u"*.*", u"a.b", true},
      {u"*.", u"readme", true},
      {u"*.", u"readme.", true},
      {u"*.", u"readme.txt", false},
      {u"*.txt", u"a.TXT", true},
      {u"*.txt", u"a.b.txt", true},
      {u"*.txt", u".txt", true},
      {u"*.txt", u"a.txt.bak", false},
      {u"*.txt", u"atxt", false},
      {u"*.t?t", u"a.b.tXt", true},
      {u"a*", u"a", true},
      {u"a*", u"abc", true},
      {u"a*b", u"a", false},
      {u"a*b", u"axxb", true},
      {u"a**", u"a", false},  // the mask after a star is tried only on a non-empty rest
      {u"a*?", u"ab", true},
      {u"?", u"", false},
      {u"??", u"ab", true},
      {u"??", u"a", false},
      {u"abc.", u"abc", true},
      {u"abc.*", u"abc", true},
      {u"a.b", u"a", false},
      {u"", u"", true},
      {u"", u"a", false},
      {u"\u00e9t\u00e9.*", u"\u00c9T\u00c9.doc", true},  // upper-casing beyond ASCII
      {u"dir.\\f", u"dir\\f", true},  // a mask dot also matches before a backslash
      {u"*\\*.txt", u"dir\\a.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.mask, c.name, false), c.match)
        << "mask length " << std::u16string(c.mask).size() << ", name length " << std::u16string(c.name).size();
  }
  // The last argument set to true makes letters compare exactly. In "A?C" the question mark would
  // take the b, but A against a already fails.
  EXPECT_FALSE(MatchWildcard(u"*.txt", u"a.TXT", true));
  EXPECT_TRUE(MatchWildcard(u"*.TXT", u"a.TXT", true));
  EXPECT_FALSE(MatchWildcard(u"A?C", u"abc", true));
  // Null counts as the empty string, and an empty mask matches an empty name.
  EXPECT_TRUE(MatchWildcard(nullptr, nullptr, false));
  EXPECT_TRUE(MatchWildcard(std::u16string(u"*.zip"), std::u16string(u"x.ZIP"), false));
}

TEST(Wildcard, MaskMatchesNameInPathMode) {
  struct Case {
    const char16_t* mask;
    const char16_t* name;
    bool match;
  };
  // A mask without wildcards selects the name itself or what lies below it, and the folder must
  // end at a backslash, so "dir" does not take "directory". With a wildcard only in the last part,
  // the folder is compared as a prefix and files at any depth below it qualify. "dir\\a.txt" names
  // one file and does not reach into subfolders. An empty mask selects nothing.
  const Case cases[] = {
      {u"dir", u"dir\\sub\\f.txt", true},  // a folder mask selects what is inside
      {u"dir", u"directory\\f.txt", false},
      {u"dir", u"DIR", true},
      {u"dir\\*.txt", u"dir\\a.txt", true},
      {u"dir\\*.txt", u"dir\\sub\\a.txt", true},
      {u"dir\\*.txt", u"other\\a.txt", false},
      {u"*.txt", u"a.txt", true},
      {u"*.txt", u"x\\y\\a.txt", true},
      {u"dir\\a.txt", u"dir\\a.txt", true},
      {u"dir\\a.txt", u"DIR\\A.TXT", true},
      {u"dir\\a.txt", u"dir\\sub\\a.txt", false},
      {u"d*\\a.txt", u"docs\\a.txt", true},  // a wildcard folder matches the whole string
      {u"d*\\a.txt", u"x\\a.txt", false},
      {u"", u"a.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskMatchesName(c.mask, c.name), c.match)
        << "mask length " << std::u16string(c.mask).size() << ", name length " << std::u16string(c.name).size();
  }
}

TEST(Wildcard, HasWildcards) {
  // The question mark in the long-path prefix is not a wildcard, so only what follows the prefix
  // counts.
  EXPECT_FALSE(HasWildcards(u"\\\\?\\C:\\a"));
  EXPECT_TRUE(HasWildcards(u"\\\\?\\C:\\*"));
  EXPECT_TRUE(HasWildcards(u"a?b"));
  EXPECT_FALSE(HasWildcards(static_cast<const char16_t*>(nullptr)));
  EXPECT_FALSE(HasWildcards(std::u16string_view(u"plain")));
}

TEST(Wildcard, CaseInsensitiveComparison) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  const Case cases[] = {
      {u"", u"", true},
      {u"Setup.EXE", u"setup.exe", true},
      {u"\u00e9l\u00e8ve", u"\u00c9L\u00c8VE", true},      // Latin-1
      {u"\u0161\u0165\u017e", u"\u0160\u0164\u017d", true},  // Latin Extended-A
      {u"\u03c3\u03bf\u03c6\u03af\u03b1", u"\u03a3\u039f\u03a6\u038a\u0391", true},  // Greek
      {u"\u0436\u0451\u0433", u"\u0416\u0401\u0413", true},  // Cyrillic
      {u"abc", u"abd", false},
      {u"abc", u"ab", false},
      {u"a", u"\u00e0", false},
  };
  for (const Case& c : cases) {
    // Only equality is checked, not the sign of the result. The second call swaps the operands and
    // uses the string overload, so both forms and both directions must agree.
    EXPECT_EQ(CompareNoCase(c.a, c.b) == 0, c.equal) << std::u16string(c.a).size();
    EXPECT_EQ(CompareNoCase(std::u16string(c.b), std::u16string(c.a)) == 0, c.equal);
  }
  // The upper case of this letter lies outside Latin-1. Subtracting the usual 0x20 would give
  // U+00DF, a different letter.
  EXPECT_EQ(UpperChar(u'\u00ff'), u'\u0178');
  EXPECT_EQ(UpperChar(u'\u00df'), u'\u00df');  // no one-character upper case
  EXPECT_EQ(UpperChar(u'1'), u'1');
}

TEST(Wildcard, BoundedComparisonTakesTheTerminatorPart) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    std::size_t n;
    bool equal;
  };
  // Comparison stops after n units or at a terminator common to both, so 10 is fine for "abc"
  // against itself. With n of 3, the terminator of "ab" meets the c of "abc" and they differ. With
  // n of 0 nothing is compared and the texts count as equal.
  const Case cases[] = {
      {u"<HTML>", u"<html><body>", 6, true},  // b begins with a
      {u"abc", u"abd", 2, true},
      {u"ab", u"abc", 3, false},  // the shorter string takes part with its terminator
      {u"abc", u"abc", 10, true},
      {u"", u"x", 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCaseN(c.a, c.b, c.n) == 0, c.equal) << std::u16string(c.a).size() << " " << c.n;
  }
}

}  // namespace
}  // namespace tobrix
