// localized_strings_test.cpp - texts come from the block before the module's table, and
// dialogs get their texts, caption, direction and SIZE scale by the fixed arithmetic.
#include "lang/localized_strings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resources/english_strings.h"

namespace tobrix {
namespace {

// Puts a marker line in front of the body because the parser skips the first line of its text,
// whatever that line holds. Without it, the first entry or section of each body would be lost.
LanguageText Parse(const std::u16string& body) {
  LanguageText store;
  ParseLanguageBlock(store, u"***messages***\r\n" + body);
  return store;
}

// The key table is the two English tables laid end to end, string rows first and dialog rows after
// them, each in its own order. A row added, removed or moved in one place has to be matched in the
// other, and the counts checked here change with it.
TEST(LanguageKeyTable, MatchesTheEnglishTexts) {
  const auto table = LanguageKeyTable();
  ASSERT_EQ(table.size(), 100u);
  const auto strings = EnglishStringTable();
  const auto dialogs = EnglishDialogTexts();
  ASSERT_EQ(strings.size(), 60u);
  ASSERT_EQ(dialogs.size(), 40u);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(table[i].key, "s:" + std::string(strings[i].name));
    EXPECT_EQ(table[i].number, strings[i].number);
    EXPECT_FALSE(strings[i].text.empty());
    // Compares addresses, not contents: the lookup has to return the row inside the table itself.
    EXPECT_EQ(FindStringKey(strings[i].number), &table[i]);
  }
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    // Dialog rows follow the 60 string rows, so dialogs[0] is checked against table[60].
    const LanguageKey& row = table[strings.size() + i];
    std::string key(1, '$');
    key.append(dialogs[i].dialog).append(1, ':').append(dialogs[i].key);
    EXPECT_EQ(row.key, key);
    EXPECT_EQ(row.number, dialogs[i].control);
  }
  // Zero, a negative number and numbers that no string row carries give a null pointer, so callers
  // have to test the result.
  for (int missing : {0, 99, 107, 145, 242, 1000, -1}) EXPECT_EQ(FindStringKey(missing), nullptr) << missing;
}

// A number leads to a key such as s:IDS_BYTES, which is looked up in the block and then falls back
// to the English text. The IDS_BYTES line below stands in a dialog section and is stored as
// $STARTDLG:IDS_BYTES, so number 152 still gives the English "bytes". A number found in neither
// place gives an empty text.
TEST(LocalStrings, BlockFirstThenTheModuleTable) {
  const EnglishModuleStrings english;
  const LanguageText none;
  const LanguageText block = Parse(
      u"IDS_ERROR Fehler\r\n"
      u"IDS_DONE\r\n"  // no delimiter: not a key line, so IDS_DONE stays English below
      u"IDS_NOSUCH Unbekannt\r\n"
      u":DIALOG STARTDLG\r\nIDS_BYTES not a string key\r\n");
  // Quotes with nothing between them make an entry with an empty text, unlike a key without a
  // delimiter, which makes no entry.
  const LanguageText emptyDone = Parse(u"IDS_DONE \"\"\r\n");
  struct Case {
    const LanguageText* store;
    int number;
    std::u16string text;
  } cases[] = {
      {&none, 144, u"Close"},
      {&none, 104, u"The file \"%s\" header is corrupt"},
      {&none, 151, u"Errors encountered while performing the operation\nLook at the information window for more details"},
      {&none, 9999, u""},
      {&block, 150, u"Fehler"},
      {&block, 144, u"Close"},
      {&block, 152, u"bytes"},
      {&emptyDone, 144, u""},  // an empty block text wins over the English one
      {&emptyDone, 150, u"Error"},
  };
  for (const Case& c : cases) {
    LocalStrings strings(*c.store, english);
    EXPECT_EQ(std::u16string(strings.LocalString(c.number)), c.text) << c.number;
  }
  // FindLanguageString asks the block alone: a missing key returns false, with no fallback to
  // English. The capacity counts the closing zero, so 4 leaves room for "Feh".
  char16_t buffer[8];
  EXPECT_FALSE(FindLanguageString(none, 150, buffer, 8));
  EXPECT_FALSE(FindLanguageString(block, 144, buffer, 8));
  EXPECT_TRUE(FindLanguageString(block, 150, buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"Feh");
  // GetLocalString empties the buffer first and cuts to the capacity.
  char16_t small[4] = {u'x', u'x', u'x', 0};
  EXPECT_EQ(std::u16string(GetLocalString(none, english, 9999, small, 4)), u"");
  EXPECT_EQ(std::u16string(GetLocalString(none, english, 144, small, 4)), u"Clo");
}

TEST(ModuleStringTable, HoldsEveryEnglishText) {
  // On Windows this reads the string table generated from the English texts.
  const auto table = MakeModuleStringTable();
  char16_t buffer[1024];
  for (const EnglishString& row : EnglishStringTable()) {
    ASSERT_TRUE(table->LoadModuleString(row.number, buffer, 1024)) << row.number;
    EXPECT_EQ(std::u16string_view(buffer), row.text) << row.number;
  }
  EXPECT_FALSE(table->LoadModuleString(9999, buffer, 1024));
  // The buffer still held the last row's text before this failed load, so the zero shows that a
  // miss empties it.
  EXPECT_EQ(buffer[0], 0);
  ASSERT_TRUE(table->LoadModuleString(144, buffer, 3));
  EXPECT_EQ(std::u16string_view(buffer), u"Cl");
}

TEST(LocalStrings, EightSlotsRotate) {
  const EnglishModuleStrings english;
  const LanguageText none;
  LocalStrings strings(none, english);
  // Nine numbers, one more than there are slots, so that the last call has to reuse one.
  const int numbers[9] = {100, 101, 102, 103, 104, 105, 106, 110, 144};
  std::vector<const char16_t*> results;
  // Keeps the returned pointers, not copies of the texts, since the test is about which storage
  // each call hands out.
  for (int n : numbers) results.push_back(strings.LocalString(n));
  // Eight texts are held at once.
  for (std::size_t i = 1; i < 8; ++i) {
    // Starts at index 1 because the ninth call has already overwritten the slot of results[0].
    EXPECT_EQ(std::u16string(results[i]), EnglishStringText(numbers[i]));
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(results[i], results[j]);
  }
  // The ninth call reuses the first call's slot.
  EXPECT_EQ(results[8], results[0]);
  // The first pointer now reads the text of number 144. A caller that needs a text beyond seven
  // further calls has to copy it.
  EXPECT_EQ(std::u16string(results[0]), u"Close");
}

// A dialog with a 3-pixel frame on each side and a 20-pixel caption: outer rectangles as
// the platform gives them (right and bottom exclusive); children kept in client coordinates.
class FakeDialog final : public LocalizableDialog {
 public:
  static constexpr std::int32_t kFrame = 3;
  static constexpr std::int32_t kCaption = 20;

  struct Child {
    std::int32_t x, y, w, h;
  };

  // Takes the client size; the outer size is derived from it by adding the frame and caption.
  FakeDialog(std::int32_t x, std::int32_t y, std::int32_t cw, std::int32_t ch, std::uint32_t style)
      : x_(x), y_(y), cw_(cw), ch_(ch), style_(style) {}

  void SetItemText(int id, std::u16string_view text) override {
    items[id] = std::u16string(text);
    log.push_back("item");
  }
  void SetCaption(std::u16string_view text) override {
    caption = std::u16string(text);
    log.push_back("caption");
  }
  // A 300 x 200 client area gives an outer size of 306 x 226: 3 pixels of frame on each side, plus
  // 20 of caption in the height.
  DialogRect GetWindowRect() override {
    return {x_, y_, x_ + cw_ + 2 * kFrame, y_ + ch_ + 2 * kFrame + kCaption};
  }
  DialogRect GetClientRect() override { return {0, 0, cw_, ch_}; }
  std::uint32_t GetStyle() override { return style_; }
  // Reverses GetWindowRect, turning an outer size back into a client size. The position is kept
  // unless move is set, and the log tells the two kinds of call apart.
  void SetDialogPos(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool move) override {
    if (move) {
      x_ = x;
      y_ = y;
    }
    cw_ = w - 2 * kFrame;
    ch_ = h - 2 * kFrame - kCaption;
    log.push_back(move ? "move" : "size");
  }
  // Child handles are indexes plus one, which leaves 0 free to mean that there is no child.
  DialogChild FirstChild() override { return children.empty() ? 0 : 1; }
  DialogChild NextSibling(DialogChild c) override {
    // In cyclic mode the last child leads back to the first, so the walk never meets a 0.
    if (cyclic && c == children.size()) return 1;
    return c < children.size() ? c + 1 : 0;
  }
  // Gives screen coordinates worked out from the dialog's current position, so children follow
  // when the dialog moves. A child at (10, 20) in a dialog at (200, 100) has its left at 213 and
  // its top at 143.
  DialogRect GetChildRect(DialogChild c) override {
    const Child& k = children[c - 1];
    const std::int32_t left = x_ + kFrame + k.x;
    const std::int32_t top = y_ + kFrame + kCaption + k.y;
    return {left, top, left + k.w, top + k.h};
  }
  // Takes client coordinates, whereas GetChildRect returns screen ones, so the code under test has
  // to convert between them.
  void SetChildPos(DialogChild c, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
    children[c - 1] = {x, y, w, h};
    ++childMoves;
    // A run of child moves becomes one log entry, which keeps the expected order independent of
    // the number of children; childMoves still counts each call.
    if (log.empty() || log.back() != "child") log.push_back("child");
  }
  std::int32_t DialogFrameHeight() override { return kFrame; }
  void AddRightToLeftLayout() override { rtl = true; }

  std::int32_t x_, y_, cw_, ch_;
  std::uint32_t style_;
  std::map<int, std::u16string> items;
  std::u16string caption;
  std::vector<Child> children;
  bool cyclic = false;
  int childMoves = 0;
  bool rtl = false;
  std::vector<std::string> log;
};

// Each factor is read up to the first character that is not a digit, so "120x*110y" gives 120 and
// 110. Blanks are not skipped: " 120*110" reads 0 for the first factor. A minus sign is read, but
// the negative result makes the scale invalid.
TEST(ParseDialogScale, ValidOnlyWithStarPositiveAndNotBothHundred) {
  struct Case {
    std::u16string text;
    std::int32_t sx, sy;
    bool valid;
  } cases[] = {
      {u"120*100", 120, 100, true},  {u"100*120", 100, 120, true},  {u"120x*110y", 120, 110, true},
      {u"100*100", 100, 100, false}, {u"0*120", 0, 120, false},     {u"120", 0, 0, false},
      {u" 120*110", 0, 110, false},  {u"120* 110", 120, 0, false},  {u"-120*110", -120, 110, false},
      {u"*", 0, 0, false},           {u"", 0, 0, false},
  };
  for (const Case& c : cases) {
    const DialogScale s = ParseDialogScale(c.text);
    EXPECT_EQ(s.valid, c.valid) << std::string(c.text.begin(), c.text.end());
    // Without a star only the valid flag is checked, not the factors.
    if (c.text.find(u'*') != std::u16string::npos) {
      EXPECT_EQ(s.sx, c.sx);
      EXPECT_EQ(s.sy, c.sy);
    }
  }
  // Numbers far beyond 32 bits wrap instead of failing.
  EXPECT_TRUE(ParseDialogScale(u"99999999999999999999*150").sy == 150);
}

// The scale is applied before the caption although CAPTION comes first in the block, so the order
// is set by the code and not by the lines. Children are placed last, after the dialog has its new
// size. IDC_UNKNOWN has an entry in the block but sets no item.
TEST(LocalizeDialog, TextsCaptionAndOrder) {
  const LanguageText store = Parse(
      u":DIALOG STARTDLG\r\n"
      u"IDOK \"Installieren\"\r\n"
      u"IDC_CHANGEDIR \"&Durchsuchen...\"\r\n"
      u"CAPTION \"Selbstentpackendes Archiv\"\r\n"
      u"SIZE \"120*100\"\r\n"
      u"IDC_UNKNOWN \"ignored\"\r\n"
      u":DIALOG RENAMEDLG\r\nIDCANCEL \"Abbrechen\"\r\n");
  FakeDialog d(200, 100, 300, 200, kDialogCentreStyle);
  d.children.push_back({10, 20, 100, 30});
  LocalizeDialog(store, d, u"STARTDLG");
  EXPECT_EQ(d.items, (std::map<int, std::u16string>{{1, u"Installieren"}, {103, u"&Durchsuchen..."}}));
  EXPECT_EQ(d.caption, u"Selbstentpackendes Archiv");
  EXPECT_EQ(d.log, (std::vector<std::string>{"item", "item", "move", "caption", "child"}));

  // Another dialog's keys and a name that is only a prefix of a dialog name do nothing.
  FakeDialog other(0, 0, 100, 100, 0);
  // Keys begin with $STARTDLG:, so a match on the name without its colon would wrongly accept
  // START here.
  LocalizeDialog(store, other, u"START");
  EXPECT_TRUE(other.log.empty());
  LocalizeDialog(store, other, u"RENAMEDLG");
  EXPECT_EQ(other.items, (std::map<int, std::u16string>{{2, u"Abbrechen"}}));
  EXPECT_EQ(other.caption, u"");
}

// Outer sizes are counted one pixel larger than right minus left, so the client area grows by one
// even at 100 percent: 200 becomes 201 in the first case. Divisions drop the fraction: at 150
// percent the child's y is 19 * 150 / 100 = 28 and its height 31 * 150 / 100 = 46.
TEST(LocalizeDialog, SizeScaleArithmetic) {
  // Outer 306 x 226 at (200, 100): ww 307, wh 227, bw 7, bh 27, frame height 3.
  struct Case {
    const char* what;
    std::u16string size;
    std::uint32_t style;
    std::int32_t x, y, w, h;                 // dialog afterwards: position and client size
    FakeDialog::Child child;                 // the child at (10, 20) 100 x 30 afterwards
  } cases[] = {
      // NW = 300 * 120 / 100 + 7 = 367, X = 200 + (307 - 367) / 2 = 170. Child: x 12,
      // y (20 + 23 - 24) = 19, width 101 * 1.2 = 121, height 31.
      {"wider, centred", u"120*100", kDialogCentreStyle, 170, 100, 361, 201, {12, 19, 121, 31}},
      {"wider, not centred", u"120*100", 0, 200, 100, 361, 201, {12, 19, 121, 31}},
      // NH = 200 * 150 / 100 + 27 = 327, Y = 100 + (227 - 327) / 2 = 50.
      {"taller, centred", u"100*150", kDialogCentreStyle, 200, 50, 301, 301, {10, 28, 101, 46}},
      // NW = 60 + 7 = 67, X = 200 + (307 - 67) / 2 = 320.
      {"smaller, centred", u"20*20", kDialogCentreStyle, 320, 180, 61, 41, {2, 3, 20, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LanguageText store = Parse(u":DIALOG D\r\nSIZE " + c.size + u"\r\n");
    FakeDialog d(200, 100, 300, 200, c.style);
    d.children.push_back({10, 20, 100, 30});
    LocalizeDialog(store, d, u"D");
    EXPECT_EQ(d.x_, c.x);
    EXPECT_EQ(d.y_, c.y);
    EXPECT_EQ(d.cw_, c.w);
    EXPECT_EQ(d.ch_, c.h);
    EXPECT_EQ(d.children[0].x, c.child.x);
    EXPECT_EQ(d.children[0].y, c.child.y);
    EXPECT_EQ(d.children[0].w, c.child.w);
    EXPECT_EQ(d.children[0].h, c.child.h);
  }
}

TEST(LocalizeDialog, InvalidScalesChangeNothing) {
  for (const std::u16string size : {u"100*100", u"0*120", u"120", u" 120*110", u"120*-5", u"abc"}) {
    // The quotes keep the leading blank of " 120*110" in the value; unquoted, it would be skipped
    // as part of the delimiter and the scale would be valid.
    const LanguageText store = Parse(u":DIALOG D\r\nSIZE \"" + size + u"\"\r\nCAPTION c\r\n");
    FakeDialog d(200, 100, 300, 200, kDialogCentreStyle);
    d.children.push_back({10, 20, 100, 30});
    LocalizeDialog(store, d, u"D");
    // A rejected scale skips the resize and the child moves, while the caption is still set.
    EXPECT_EQ(d.log, std::vector<std::string>{"caption"}) << std::string(size.begin(), size.end());
    EXPECT_EQ(d.children[0].x, 10);
    EXPECT_EQ(d.children[0].w, 100);
  }
}

// At 200*300 the outer size becomes 607 x 627, so centring would give x = -145 and y = -193; each
// is raised to 0.
TEST(LocalizeDialog, NegativePositionIsRaisedToZeroAndChildrenAreBounded) {
  const LanguageText store = Parse(u":DIALOG D\r\nSIZE 200*300\r\n");
  FakeDialog d(5, 7, 300, 200, kDialogCentreStyle);
  LocalizeDialog(store, d, u"D");
  EXPECT_EQ(d.x_, 0);  // 5 + (307 - 607) / 2 < 0
  EXPECT_EQ(d.y_, 0);  // 7 + (227 - 627) / 2 < 0
  EXPECT_EQ(d.cw_, 601);

  FakeDialog many(0, 0, 300, 200, 0);
  many.children.assign(600, {1, 1, 1, 1});
  LocalizeDialog(store, many, u"D");
  // The walk stops after 512 children, so the remaining 88 of the 600 keep their places.
  EXPECT_EQ(many.childMoves, 512);

  FakeDialog ring(0, 0, 300, 200, 0);
  ring.children.assign(3, {1, 1, 1, 1});
  ring.cyclic = true;
  LocalizeDialog(store, ring, u"D");
  // Returning to the first child ends the walk, so each child is scaled once and not again and
  // again up to the limit.
  EXPECT_EQ(ring.childMoves, 3);
}

// The direction belongs to the whole store, not to a dialog section, and the layout call is made
// only when the flag is set.
TEST(ApplyDialogDirection, FollowsTheStoreFlag) {
  FakeDialog d(0, 0, 10, 10, 0);
  ApplyDialogDirection(Parse(u"IDS_DONE x\r\n"), d);
  EXPECT_FALSE(d.rtl);
  ApplyDialogDirection(Parse(u":DIRECTION RTL\r\n"), d);  // no entries for the dialog at all
  EXPECT_TRUE(d.rtl);
}

}  // namespace
}  // namespace tobrix
