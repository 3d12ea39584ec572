// strings_lists_test.cpp - bounded copies, numbers, the array growth rule and limit, and the text list's order.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/strings_lists.h"

namespace tobrix {
namespace {

// Every capacity here counts the terminator, so 4 leaves room for three characters and 1 for the
// terminator alone. The array starts full of x without a terminator, so the string comparisons
// hold only if the copy writes its own.
TEST(StringsLists, BoundedCopyAndAppend) {
  char16_t out[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  CopyTextW(out, u"abcdef", 4);
  EXPECT_EQ(std::u16string(out), u"abc");
  CopyTextW(out, u"abcdef", 1);
  EXPECT_EQ(std::u16string(out), u"");
  out[0] = u'q';
  CopyTextW(out, u"abcdef", 0);  // capacity 0 leaves the output untouched
  EXPECT_EQ(out[0], u'q');

  char16_t full[4] = {u'a', u'b', u'c', u'd'};  // fills the whole capacity, no terminator inside
  AppendTextW(full, u"zz", 4);
  EXPECT_EQ(full[3], u'd');
  char16_t text[6] = u"ab";
  // Two characters are already there and one place is the terminator's, so of the four offered
  // only c, d and e fit. The next append finds no room and must change nothing.
  AppendTextW(text, u"cdef", 6);
  EXPECT_EQ(std::u16string(text), u"abcde");
  AppendTextW(text, u"g", 6);
  EXPECT_EQ(std::u16string(text), u"abcde");

  char narrow[4];
  CopyText(narrow, "abcdef", 4);
  EXPECT_EQ(std::string(narrow), "abc");
  char narrowText[5] = "ab";
  AppendText(narrowText, "cdef", 5);
  EXPECT_EQ(std::string(narrowText), "abcd");
}

TEST(StringsLists, CharacterClasses) {
  EXPECT_TRUE(IsAsciiLetter(u'z'));
  EXPECT_FALSE(IsAsciiLetter(u'\u00e9'));
  EXPECT_TRUE(IsDigitChar(u'0'));
  EXPECT_FALSE(IsDigitChar(u'\u0661'));  // only ASCII digits
  EXPECT_TRUE(IsBlank(u'\t'));
  EXPECT_FALSE(IsBlank(u'\n'));
  EXPECT_EQ(UpperAscii(u'q'), u'Q');
  EXPECT_EQ(UpperAscii(u'\u00e9'), u'\u00e9');
}

TEST(StringsLists, ParseAndFormatIntegers) {
  struct Case {
    const char16_t* text;
    std::int64_t value;
  };
  // Parsing takes one optional minus and then digits, and stops at the first other character, so
  // "-12x" gives -12. A leading blank, a plus or a second minus means no digits were found, which
  // gives 0.
  const Case cases[] = {
      {u"-12x", -12}, {u"", 0}, {u" 5", 0}, {u"-", 0}, {u"007", 7}, {u"--1", 0}, {u"+3", 0},
      {u"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << std::u16string(c.text).size();
  EXPECT_EQ(ParseInt(static_cast<const char16_t*>(nullptr)), 0);

  struct FormatCase {
    std::int64_t value;
    const char16_t* text;
  };
  // The smallest 64-bit value has no positive counterpart, so formatting cannot simply negate it.
  // Each text is also parsed back, which makes ParseInt reach that same limit.
  const FormatCase formatCases[] = {
      {0, u"0"}, {-45, u"-45"}, {1234567, u"1234567"},
      {std::numeric_limits<std::int64_t>::min(), u"-9223372036854775808"},
  };
  for (const FormatCase& c : formatCases) {
    char16_t out[50];
    FormatInt(c.value, out, 50);
    EXPECT_EQ(std::u16string(out), c.text);
    EXPECT_EQ(ParseInt(out), c.value);
  }
  // Three units hold the sign, one digit and the terminator. The cut drops digits from the end, so
  // -456 becomes "-4".
  char16_t small[3];
  FormatInt(-456, small, 3);
  EXPECT_EQ(std::u16string(small), u"-4");
}

TEST(StringsLists, ProgressPercent) {
  struct Case {
    std::uint64_t part;
    std::uint64_t total;
    int percent;
  };
  // The result is rounded down: 2 of 3 is 66.67 and gives 66. A total of zero gives 100 if some
  // part was done, but 0 if the part is zero too.
  const Case cases[] = {
      {5, 0, 100}, {0, 0, 0}, {1, 3, 33}, {3, 3, 100}, {2, 3, 66},
      {UINT64_MAX / 2, UINT64_MAX, 49},  // no overflow of part * 100
      {UINT64_MAX - 1, UINT64_MAX, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.part, c.total), c.percent) << c.part << "/" << c.total;
}

// Records what the array reports and ends the run the way the engine does: by throwing.
class RecordingSink : public FailureSink {
 public:
  struct Ended {};
  // This one returns to the array, so the run ends only with the RaiseMemoryError call that
  // follows it.
  void ReportArrayLimit(std::uint32_t maximumCount) override { reportedLimit = maximumCount; }
  [[noreturn]] void RaiseMemoryError() override {
    ++memoryErrors;
    throw Ended{};
  }
  std::uint32_t reportedLimit = 0;
  int memoryErrors = 0;
};

// A reallocation takes the larger of the needed count and the old capacity plus a quarter of it
// plus 32. An empty array therefore starts at 32.
TEST(StringsLists, GrowArrayGrowthRule) {
  GrowArray<int> array;
  array.Add(1);
  EXPECT_EQ(array.Capacity(), 32u);
  array.Add(31);
  EXPECT_EQ(array.Capacity(), 32u);  // fits: no reallocation
  array.Add(68);
  EXPECT_EQ(array.Count(), 100u);
  EXPECT_EQ(array.Capacity(), 100u);  // the count is larger than 32 + 8 + 32
  array.Add(1);
  EXPECT_EQ(array.Capacity(), 157u);  // 100 + 25 + 32
  // The count becomes 101 + 500 = 601, while the rule would give only 157 + 39 + 32 = 228, so the
  // count decides.
  array.Add(500);
  EXPECT_EQ(array.Capacity(), 601u);

  // Elements survive reallocation; Append copies an element of the array itself.
  GrowArray<std::uint32_t> values;
  for (std::uint32_t i = 0; i < 1000; ++i) values.Append(i * 7);
  values.Append(values[3]);
  ASSERT_EQ(values.Count(), 1001u);
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(values[i], i * 7);
  EXPECT_EQ(values[1000], 21u);
  values.Release();
  EXPECT_EQ(values.Count(), 0u);
  EXPECT_EQ(values.Capacity(), 0u);
}

TEST(StringsLists, GrowArrayLimitEndsTheRun) {
  RecordingSink sink;
  // The limit is inclusive: 40 elements pass and the 41st fails. The limit has to be reported
  // before the memory error is raised, because the raise throws and nothing after it would run.
  GrowArray<char> array(&sink, 40);
  array.Add(40);
  EXPECT_THROW(array.Add(1), RecordingSink::Ended);
  EXPECT_EQ(sink.reportedLimit, 40u);
  EXPECT_EQ(sink.memoryErrors, 1);
  EXPECT_EQ(array.Count(), 40u);  // a failed Add leaves the count alone

  GrowArray<char> huge(&sink);
  EXPECT_THROW(huge.Add(SIZE_MAX), RecordingSink::Ended);  // cannot be allocated
  EXPECT_EQ(sink.memoryErrors, 2);
  EXPECT_EQ(huge.Count(), 0u);

  // Without a sink the two failures stay apart by exception type: the limit has its own, a failed
  // allocation gives std::bad_alloc.
  GrowArray<char> noSink(nullptr, 4);
  EXPECT_THROW(noSink.Add(5), ArrayLimitExceeded);
  GrowArray<std::uint64_t> noSinkHuge;
  // At eight bytes an element the size is about twice SIZE_MAX, so the byte count does not fit in
  // size_t and must be refused, not wrapped.
  EXPECT_THROW(noSinkHuge.Add(SIZE_MAX / 4), std::bad_alloc);
}

TEST(StringsLists, TextListKeepsOrderAndEmptyStrings) {
  TextList list;
  list.AddText(u"a");
  list.AddText(u"");
  list.AddText(static_cast<const char16_t*>(nullptr));  // counts as the empty string
  list.AddText(std::u16string(u"bcd"));
  EXPECT_EQ(list.Count(), 4u);
  // The second pass shows that reading consumes nothing and that Rewind works after the end was
  // reached. An empty entry comes back as a non-null pointer, since null means the end.
  for (int pass = 0; pass < 2; ++pass) {
    list.Rewind();
    const char16_t* expected[] = {u"a", u"", u"", u"bcd"};
    for (const char16_t* e : expected) {
      const char16_t* text = list.NextText();
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string(text), e);
    }
    EXPECT_EQ(list.NextText(), nullptr);
  }
  list.Rewind();
  char16_t out[3];
  (void)list.NextText();
  (void)list.NextText();
  (void)list.NextText();
  // The three reads before this skip "a" and the two empty strings. A text cut to the capacity
  // still counts as delivered; false is kept for the end of the list.
  EXPECT_TRUE(list.NextTextInto(out, 3));
  EXPECT_EQ(std::u16string(out), u"bc");
  EXPECT_FALSE(list.NextTextInto(out, 3));

  // Adding a string of the list itself while the block moves.
  list.Rewind();
  // Each round reads one entry and adds one, so the reader stays four entries behind the end and
  // never gets null. The pointer passed in may refer to the block that AddText is about to move.
  for (int i = 0; i < 100; ++i) list.AddText(list.NextText());
  EXPECT_EQ(list.Count(), 104u);

  // Clearing also leaves nothing to read, and the list can be filled again afterwards.
  list.ClearList();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.NextText(), nullptr);
  list.AddText(u"again");
  list.Rewind();
  EXPECT_EQ(std::u16string(list.NextText()), u"again");
}

TEST(StringsLists, SystemVersionAndLibraries) {
  const unsigned version = OsVersionNumber();
  EXPECT_GE(version, 0x501u);
  EXPECT_EQ(OsVersionNumber(), version);  // remembered
  // A library that is not found gives null instead of an exception, and so does an unknown
  // function name below.
  EXPECT_EQ(LoadFromSystemFolder(u"tobrix-no-such-library.dll"), nullptr);
  void* kernel = LoadFromSystemFolder(u"kernel32.dll");
  if (kernel != nullptr) {  // only a Windows system folder has it
    EXPECT_NE(SystemLibraryFunction(kernel, "GetTickCount"), nullptr);
    EXPECT_EQ(SystemLibraryFunction(kernel, "NoSuchFunctionAnywhere"), nullptr);
    FreeSystemLibrary(kernel);
  }
}

}  // namespace
}  // namespace tobrix
