// text_convert_test.cpp - UTF-8 and code page conversions keep their cut, failure and round-trip rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/path_utils.h"
#include "support/text_buffer.h"
#include "support/text_convert.h"

namespace tobrix {
namespace {

// The POSIX build takes its code pages from tables and the environment; Windows from
// the system (selected here by number).
bool PosixCodePages() { return !detail::HasCurrentDrive(); }

// Restores the system's code pages when a test has chosen others.
struct CodePageScope {
  CodePageScope(unsigned ansi, unsigned oem) { SetCodePages(ansi, oem); }
  ~CodePageScope() { SetCodePages(0, 0); }
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(TextConvert, DecodeUtf8) {
  struct Case {
    std::string bytes;
    std::size_t capacity;
    std::u16string text;
    bool ok;
  };
  const Case cases[] = {
      {Bytes({0xC3, 0xA9}), 16, u"\u00e9", true},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), 16, u"\xD83D\xDE00", true},
      {Bytes({0xC3}), 16, u"", false},                      // missing continuation byte
      {Bytes({0x61, 0xE2, 0x82}), 16, u"a", false},         // truncated three-byte form ends the text
      {Bytes({0x61, 0x80, 0x62}), 16, u"a", false},         // stray continuation byte
      {Bytes({0x61, 0xF8, 0x88, 0x80, 0x80, 0x80}), 16, u"a", false},  // five-byte lead
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), 2, u"", true},      // the pair does not fit: cut, still true
      {Bytes({0x61, 0x62, 0x63}), 3, u"ab", true},
      {Bytes({0xC0, 0xAF}), 16, u"/", true},                // overlong forms give what they spell
      {Bytes({0xED, 0xA0, 0x80}), 16, u"\xD800", true},     // an encoded surrogate gives the unit
      {Bytes({0xF4, 0x90, 0x80, 0x80, 0x61}), 16, u"a", false},  // above U+10FFFF: skipped, goes on
      {Bytes({0xF4, 0x90, 0x80, 0x80, 0x61, 0x62}), 4, u"a", false},  // ... and takes room for two units
      {"", 16, u"", true},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> out(c.capacity, u'#');
    EXPECT_EQ(DecodeUtf8(c.bytes.c_str(), out.data(), out.size()), c.ok) << c.bytes.size();
    EXPECT_EQ(std::u16string(out.data()), c.text) << c.bytes.size();
  }
}

TEST(TextConvert, EncodeUtf8) {
  struct Case {
    std::u16string text;
    std::size_t capacity;
    std::string bytes;
  };
  const Case cases[] = {
      {u"\u20ac", 3, ""},  // three bytes do not fit beside the terminator
      {u"\u20ac", 4, Bytes({0xE2, 0x82, 0xAC})},
      {u"\xD800", 8, Bytes({0xED, 0xA0, 0x80})},  // a lone surrogate is its own code point
      {u"\xD83D\xDE00", 8, Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {u"\xD83D\xDE00", 4, ""},  // never split a character
      {u"a\u00e9\u20ac", 5, Bytes({0x61, 0xC3, 0xA9})},  // the euro sign no longer fits
      {u"\x7f\x80\x7ff\x800", 16, Bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80})},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.capacity, '#');
    EncodeUtf8(c.text.c_str(), out.data(), out.size());
    EXPECT_EQ(std::string(out.data()), c.bytes) << c.text.size();
  }
  // Round trip of every BMP unit outside the surrogates, and of a pair.
  std::u16string all;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<char16_t>(c));
  }
  all += u"\xDBFF\xDFFF";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(all)), all);
}

TEST(TextConvert, Utf8ValidAndAscii) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), true},  // five-byte form
      {Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), true},
      {Bytes({0xC0, 0x80}), true},  // overlong
      {Bytes({0x80}), false},
      {Bytes({0xFE}), false},
      {Bytes({0xFF}), false},
      {Bytes({0xC3, 0x41}), false},
      {Bytes({0xE2, 0x82}), false},  // runs past the length
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Valid(c.bytes), c.valid) << c.bytes.size();
  EXPECT_TRUE(Utf8ValidText("\xC3\xA9"));
  EXPECT_TRUE(IsAsciiText("abc~\x7f"));
  EXPECT_FALSE(IsAsciiText("ab\x80"));
  EXPECT_TRUE(IsAsciiWide(u"abc"));
  EXPECT_FALSE(IsAsciiWide(u"a\u00e9"));
}

TEST(TextConvert, CodePagesRoundTripAndKnownCharacters) {
  struct Case {
    unsigned codePage;
    unsigned char byte;
    char16_t unit;
  };
  const Case cases[] = {
      {1252, 0x80, u'\u20ac'}, {1252, 0xE9, u'\u00e9'}, {1250, 0x8A, u'\u0160'}, {1250, 0xF5, u'\u0151'},
      {1251, 0xC0, u'\u0410'}, {1251, 0xFF, u'\u044f'}, {437, 0x81, u'\u00fc'},  {437, 0xB0, u'\u2591'},
      {850, 0xD5, u'\u0131'},  {866, 0x80, u'\u0410'},  {866, 0xF0, u'\u0401'},
  };
  for (const Case& c : cases) {
    CodePageScope scope(c.codePage, c.codePage);
    const char text[2] = {static_cast<char>(c.byte), 0};
    char16_t wide[4];
    ASSERT_TRUE(AnsiToWide(text, wide, 4));
    EXPECT_EQ(wide[0], c.unit) << c.codePage << " " << int(c.byte);
    ASSERT_TRUE(OemToWide(text, wide, 4));
    EXPECT_EQ(wide[0], c.unit) << c.codePage << " " << int(c.byte);
    const char16_t unit[2] = {c.unit, 0};
    char back[4];
    ASSERT_TRUE(WideToAnsi(unit, back, 4));
    EXPECT_EQ(static_cast<unsigned char>(back[0]), c.byte);
  }
  for (unsigned codePage : {1250u, 1251u, 1252u, 437u, 850u, 866u}) {
    CodePageScope scope(codePage, codePage);
    char all[256];
    for (int b = 1; b < 256; ++b) all[b - 1] = static_cast<char>(b);
    all[255] = 0;
    char16_t wide[256];
    ASSERT_TRUE(AnsiToWide(all, wide, 256));
    char back[256];
    ASSERT_TRUE(WideToAnsi(wide, back, 256));
    EXPECT_EQ(std::string(back), std::string(all)) << codePage;
  }
}

TEST(TextConvert, CodePageFailuresCutAndReplace) {
  CodePageScope scope(1252, 437);
  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_FALSE(AnsiToWide("abcdef", wide, 4));  // too small: false, but terminated
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_TRUE(AnsiToWide("abc", wide, 4));
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[8];
  EXPECT_TRUE(WideToAnsi(u"a\u4e2d\u0416", narrow, 8));  // characters 1252 lacks
  EXPECT_EQ(std::string(narrow), "a??");
  EXPECT_FALSE(WideToAnsi(u"abcdefghij", narrow, 8));
  EXPECT_EQ(std::string(narrow), "abcdefg");
  EXPECT_EQ(WideToAnsi(std::u16string(u"\u00e9t\u00e9")), "\xE9t\xE9");
  EXPECT_EQ(AnsiToWide(std::string("\x80 5")), u"\u20ac 5");
}

TEST(TextConvert, OemNamesGoThroughTheAnsiCodePage) {
  CodePageScope scope(1252, 437);
  char16_t out[16];
  DecodeEntryName("\x81" "ber.txt", out, 16, kEncodingOem);
  EXPECT_EQ(std::u16string(out), u"\u00fcber.txt");
  DecodeEntryName("\x81", out, 16, kEncodingAnsi);  // 0x81 has no character in 1252
  EXPECT_EQ(out[0], u'\u0081');
  DecodeEntryName("\xC3\xBC.txt", out, 16, kEncodingUtf8);
  EXPECT_EQ(std::u16string(out), u"\u00fc.txt");
  DecodeEntryName("\x81\x81\x81\x81\x81\x81", out, 4, kEncodingOem);  // cut to the capacity
  EXPECT_EQ(std::u16string(out), u"\u00fc\u00fc\u00fc");

  char ansi[8];
  OemToAnsi("\x81\x84\x94", ansi, 8);
  EXPECT_EQ(std::string(ansi), "\xFC\xE4\xF6");
  OemToAnsi("\x81\x84\x94", ansi, 3);  // min(length + 1, capacity) bytes, the last one ends it
  EXPECT_EQ(std::string(ansi), "\xFC\xE4");
}

TEST(TextConvert, PickNamePrefersTheUnicodeName) {
  CodePageScope scope(1252, 437);
  char16_t out[8];
  PickName("ansi", u"wide", out, 8);
  EXPECT_EQ(std::u16string(out), u"wide");
  PickName("\xE9", u"", out, 8);
  EXPECT_EQ(std::u16string(out), u"\u00e9");
  PickName(nullptr, nullptr, out, 8);
  EXPECT_EQ(std::u16string(out), u"");
  char16_t same[8] = u"keep";
  PickName("other", same, same, 8);
  EXPECT_EQ(std::u16string(same), u"keep");
}

TEST(TextConvert, PrecomposeName) {
  struct Case {
    std::u16string decomposed;
    std::u16string composed;
  };
  const Case cases[] = {
      {u"e\u0301t\u00e9.txt", u"\u00e9t\u00e9.txt"},
      {u"A\u030a", u"\u00c5"},
      {u"\u03b1\u0301", u"\u03ac"},          // Greek
      {u"\u0438\u0306", u"\u0439"},          // Cyrillic
      {u"a\u0323\u0302", u"\u1ead"},         // two marks in canonical order
      {u"\u0301x", u"\u0301x"},              // a mark without a base stays
      {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    char16_t name[kPathCapacity];
    CopyText(name, kPathCapacity, c.decomposed);
    PrecomposeName(name, kPathCapacity);
    EXPECT_EQ(std::u16string(name), c.composed) << c.decomposed.size();
  }
  char16_t small[3];
  CopyText(small, 3, u"e\u0301xyz");
  PrecomposeName(small, 3);
  EXPECT_EQ(std::u16string(small), u"\u00e9");
}

// Sets or clears an environment variable for the POSIX code page choice.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

TEST(TextConvert, PosixCodePagesComeFromTheEnvironment) {
  if (!PosixCodePages()) GTEST_SKIP() << "the system's own code pages apply";
  SetCodePages(0, 0);
  SetVariable("TOBRIX_ANSI_CODEPAGE", nullptr);
  SetVariable("TOBRIX_OEM_CODEPAGE", nullptr);
  EXPECT_EQ(AnsiCodePage(), 1252u);
  EXPECT_EQ(OemCodePage(), 437u);
  SetVariable("TOBRIX_ANSI_CODEPAGE", "1251");
  SetVariable("TOBRIX_OEM_CODEPAGE", "866");
  EXPECT_EQ(AnsiCodePage(), 1251u);
  EXPECT_EQ(OemCodePage(), 866u);
  char16_t out[4];
  DecodeEntryName("\x80", out, 4, kEncodingOem);  // 866 A -> 1251 A
  EXPECT_EQ(out[0], u'\u0410');
  SetCodePages(1250, 852);  // an explicit choice wins over the environment
  EXPECT_EQ(AnsiCodePage(), 1250u);
  SetCodePages(0, 0);
  SetVariable("TOBRIX_ANSI_CODEPAGE", "932");  // no table: the default stands
  EXPECT_EQ(AnsiCodePage(), 1252u);
  SetVariable("TOBRIX_ANSI_CODEPAGE", nullptr);
  SetVariable("TOBRIX_OEM_CODEPAGE", nullptr);
}

}  // namespace
}  // namespace tobrix
