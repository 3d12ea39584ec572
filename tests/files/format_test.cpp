// format_test.cpp - the formatter prints each conversion as printf would, never reads an
// argument that was not passed, converts arguments of the wrong kind and cuts to buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/format.h"

namespace tobrix {
namespace {

struct FormatCase {
  const char16_t* format;
  std::vector<FormatArg> args;
  const char16_t* expected;
};

std::string Utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(FormatText, TableOfCases) {
  const std::u16string name = u"x.txt";
  const std::vector<FormatCase> cases = {
      // Strings, with widths, precision and every spelling of the string conversion.
      {u"Cannot open %s", {name}, u"Cannot open x.txt"},
      {u"%ls|%S|%hs|%ws", {u"a", u"b", u"c", u"d"}, u"a|b|c|d"},
      {u"[%5s][%-5s]", {u"ab", u"cd"}, u"[   ab][cd   ]"},
      {u"[%.3s][%.0s]", {u"abcdef", u"gh"}, u"[abc][]"},
      {u"[%6.2s]", {u"abcdef"}, u"[    ab]"},
      // Integers.
      {u"%d %i %u", {-12, 34, 56u}, u"-12 34 56"},
      {u"%02d:%02d:%03d", {7, 5, 9}, u"07:05:009"},
      {u"[%5d][%-5d][%05d]", {42, 42, -42}, u"[   42][42   ][-0042]"},
      {u"%x %X %#x", {255, 255u, 255}, u"ff FF 0xff"},
      {u"%+d % d %.3d", {5, 5, 7}, u"+5  5 007"},
      {u"%lld %I64u %llu", {-5000000000LL, 18446744073709551615ULL, 1ULL}, u"-5000000000 18446744073709551615 1"},
      {u"%u %x", {-1, -1}, u"4294967295 ffffffff"},
      {u"%llx", {-1LL}, u"ffffffffffffffff"},
      {u"%c%c", {u'Q', 0x263A}, u"Q\u263A"},
      {u"100%% of %u", {3u}, u"100% of 3"},
      // Missing arguments format as empty text, padded to the width.
      {u"a%sb%dc", {}, u"abc"},
      {u"[%3d][%s]", {1}, u"[  1][]"},
      {u"[%4s]", {}, u"[    ]"},
      // Arguments of another kind.
      {u"%s and %s", {12, -3}, u"12 and -3"},
      {u"%d|%5d", {u"text", u"ab"}, u"text|   ab"},
      {u"%d %s", {u'A', u'B'}, u"65 B"},
      {u"%c", {u"word"}, u"w"},
      // Unknown or dangerous conversions are copied, and use no argument.
      {u"%n%p%f %s", {u"kept"}, u"%n%p%f kept"},
      {u"%q5", {}, u"%q5"},
      {u"end %", {}, u"end %"},
      {u"end %-0", {u"x"}, u"end %-0"},
      {u"%s %s", {u"one"}, u"one "},
      // Extra arguments are ignored.
      {u"only %s", {u"a", u"b"}, u"only a"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Utf8(FormatText(c.format, std::span<const FormatArg>(c.args))), Utf8(c.expected))
        << "format: " << Utf8(c.format);
  }
}

TEST(FormatText, HugeWidthIsCappedNotAllocated) {
  std::u16string out = FormatText(u"%999999999d", {1});
  EXPECT_LE(out.size(), 4096u);
  EXPECT_EQ(out.back(), u'1');
}

TEST(FormatText, TextArgumentWithPercentIsNotInterpreted) {
  EXPECT_EQ(FormatText(u"<%s>", {u"%s%d%n"}), u"<%s%d%n>");
}

TEST(FormatTextInto, CutsAtCapacityAndTerminates) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(FormatTextInto(buffer, 8, u"Cannot open %s", {u"x"}), 7u);
  EXPECT_EQ(std::u16string_view(buffer), u"Cannot ");

  EXPECT_EQ(FormatTextInto(buffer, 6, u"%05d", {42}), 5u);
  EXPECT_EQ(std::u16string_view(buffer), u"00042");

  EXPECT_EQ(FormatTextInto(buffer, 1, u"abc", {}), 0u);
  EXPECT_EQ(buffer[0], 0);

  buffer[0] = u'#';
  EXPECT_EQ(FormatTextInto(buffer, 0, u"abc", {}), 0u);  // capacity 0 writes nothing
  EXPECT_EQ(buffer[0], u'#');

  EXPECT_EQ(FormatTextCut(4, u"%s", {u"abcdef"}), u"abc");
}

}  // namespace
}  // namespace tobrix
