// prompt_texts_test.cpp - the replace question's texts apart from any window: which labels a
// folder, a missing file and a missing archived time leave empty, and how paths are shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfx/prompt_texts.h"

namespace tobrix {
namespace {

// Checks the text functions behind the replace question without opening a dialog. The table test
// feeds facts about an existing and an archived file to ComposeReplaceLabels, together with
// English words, and compares the four labels; the second test covers path display, decimal digits
// and the joining of date and time. Sizes and times go in as finished texts, so the expected
// labels do not depend on the machine's locale.
TEST(ReplaceLabelsTest, SizesAndTimesOfBothFiles) {
  struct Case {
    const char* what;
    ReplaceFacts facts;
    ReplaceLabels labels;
  };
  // The existing file's size and time are filled in even for a folder or a missing file, so an
  // empty label there is due to the flags and not to empty input.
  auto facts = [](bool found, bool folder, std::uint64_t archivedSize, std::u16string archivedTime) {
    ReplaceFacts f;
    f.found = found;
    f.existingIsFolder = folder;
    f.existingSize = u"1,234";
    f.existingTime = u"7/15/2021 12:20 PM";
    f.archivedSize = archivedSize;
    f.archivedSizeText = archivedSize == 0 ? u"0" : u"56";
    f.archivedTime = std::move(archivedTime);
    return f;
  };
  // A folder blanks its own size, and the archived size too when that is 0; with 56 archived bytes
  // the second label stays. A missing file blanks all four.
  const std::vector<Case> cases = {
      {"two files", facts(true, false, 56, u"1/5/2020 9:09 AM"),
       {u"1,234 bytes", u"modified on 7/15/2021 12:20 PM", u"56 bytes", u"modified on 1/5/2020 9:09 AM"}},
      {"empty archived file", facts(true, false, 0, u"1/5/2020 9:09 AM"),
       {u"1,234 bytes", u"modified on 7/15/2021 12:20 PM", u"0 bytes", u"modified on 1/5/2020 9:09 AM"}},
      {"folder, empty archived file", facts(true, true, 0, u"x"),
       {u"", u"modified on 7/15/2021 12:20 PM", u"", u"modified on x"}},
      {"folder, archived data", facts(true, true, 56, u"x"),
       {u"", u"modified on 7/15/2021 12:20 PM", u"56 bytes", u"modified on x"}},
      {"no archived time", facts(true, false, 56, u""),
       {u"1,234 bytes", u"modified on 7/15/2021 12:20 PM", u"56 bytes", u"modified on "}},
      {"not found", facts(false, false, 56, u"x"), {u"", u"", u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplaceLabels got = ComposeReplaceLabels(c.facts, u"bytes", u"modified on");
    EXPECT_EQ(got.existingSize, c.labels.existingSize);
    EXPECT_EQ(got.existingTime, c.labels.existingTime);
    EXPECT_EQ(got.archivedSize, c.labels.archivedSize);
    EXPECT_EQ(got.archivedTime, c.labels.archivedTime);
  }
}

TEST(ReplaceTextsTest, PathDigitsAndDateTime) {
  EXPECT_EQ(ReplaceDisplayPath(u"C:/a/b\\c/d.txt"), u"C:\\a\\b\\c\\d.txt");
  EXPECT_EQ(DecimalDigits(0), u"0");
  // The largest 64-bit value, 20 digits long, shows that no digit is lost at the upper end.
  EXPECT_EQ(DecimalDigits(18446744073709551615ull), u"18446744073709551615");
  // A part that could not be formatted stays empty; the blank between them stays.
  EXPECT_EQ(DateTimeText(u"", u"9:09 AM"), u" 9:09 AM");
  EXPECT_EQ(DateTimeText(u"1/5/2020", u"9:09 AM"), u"1/5/2020 9:09 AM");
}

}  // namespace
}  // namespace tobrix
