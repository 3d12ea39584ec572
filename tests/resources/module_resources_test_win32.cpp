// module_resources_test_win32.cpp - the Windows module's resources as the front end finds
// them: every localisable dialog text is the English text of resources/english_strings.cpp,
// every control the front end addresses exists with its class, style and place, the layout
// neither overlaps nor clips, and the icon, manifest and version resources are what the
// module needs.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lang/localized_strings.h"
#include "resources/english_strings.h"
#include "resources/resource.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {
namespace {

// Compares the resources built into the running executable with tables of what the front end
// expects. Two views of a dialog are used: TemplateReader parses the raw template for exact units,
// styles and texts, while the fixture's Dialog creates the window hidden, for classes, pixel
// layout and font metrics. ResourceBytes supplies the raw data for the templates, the icon, the
// manifest and the logo. The English text table is checked in both directions, so a text cannot
// exist on one side alone. The rich-edit library and the common controls must be loaded before a
// dialog is created, which the suite's set-up does.
constexpr int kFree = -1;  // a size or position the layout may choose

// The size test looks at cx alone to decide whether the size is free, so cx and cy must be both
// fixed or both kFree.
struct ExpectedDialog {
  const wchar_t* name;
  int cx;  // dialog units, kFree when not fixed
  int cy;
};

constexpr ExpectedDialog kDialogs[] = {
    {L"STARTDLG", 347, 224},    {L"REPLACEFILEDLG", 222, 173}, {L"RENAMEDLG", 158, 93},
    {L"GETPASSWORD1", 183, 67}, {L"LICENSEDLG", 347, 224},     {L"ASKNEXTVOL", kFree, kFree},
};

// Style conditions: (style & mask) == bits.
constexpr DWORD kTypeMask = 0x1F;  // SS_TYPEMASK; also covers BS_TYPEMASK and CBS_DROPDOWNLIST
constexpr DWORD kDefault = BS_DEFPUSHBUTTON;
// Used as mask and as bits at once, so both styles must be set; with one of them missing the
// comparison fails.
constexpr DWORD kReadOnlyText = ES_MULTILINE | ES_READONLY;

// A place in template dialog units; kFree where the layout may choose.
struct Box {
  int x, y, cx, cy;
};
constexpr Box kAnywhere{kFree, kFree, kFree, kFree};
// The size of the replace buttons is fixed while their position is left open; a separate test
// checks how they line up in rows.
constexpr Box kReplaceButton{kFree, kFree, 64, 13};

// One row per control. The bits in styleBits must lie within styleMask, since a bit outside the
// mask could never compare equal. A mask and bits of 0 accept any style.
struct ExpectedControl {
  const wchar_t* dialog;
  int id;
  const wchar_t* windowClass;  // as GetClassNameW reports it
  DWORD styleMask;
  DWORD styleBits;
  Box box;
};

// Every control of every dialog: what the front end finds by id.
constexpr ExpectedControl kControls[] = {
    {L"STARTDLG", IDC_LOGO, L"Static", kTypeMask, SS_BITMAP, {6, 9, 61, 186}},
    {L"STARTDLG", IDC_DESTEDITTITLE, L"Static", kTypeMask, SS_LEFT, {75, 146, 264, 8}},
    {L"STARTDLG", IDC_DESTEDIT, L"ComboBox", 0x3, CBS_DROPDOWN, {75, 156, 196, 24}},
    {L"STARTDLG", IDC_CHANGEDIR, L"Button", kTypeMask, BS_PUSHBUTTON, {278, 155, 60, 14}},
    {L"STARTDLG", IDC_MESSAGES, L"RichEdit20W", kReadOnlyText, kReadOnlyText, {75, 9, 264, 131}},
    {L"STARTDLG", IDC_PROGRESSLINE, L"Static", kTypeMask | WS_VISIBLE, SS_ETCHEDHORZ, {75, 165, 266, 1}},
    {L"STARTDLG", IDC_PROGRESSBARTITLE, L"Static", kTypeMask, SS_LEFT, {75, 172, 196, 8}},
    {L"STARTDLG", IDC_PROGRESSBAR, L"msctls_progress32", 0, 0, {75, 182, 264, 10}},
    {L"STARTDLG", IDC_SEPARATOR, L"Static", kTypeMask, SS_ETCHEDHORZ, {0, 201, 349, 1}},
    {L"STARTDLG", IDOK, L"Button", kTypeMask, kDefault, {191, 207, 70, 14}},
    {L"STARTDLG", IDCANCEL, L"Button", kTypeMask, BS_PUSHBUTTON, {268, 207, 70, 14}},

    {L"REPLACEFILEDLG", IDC_OWRFILEEXISTS, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRPATH, L"Edit", kReadOnlyText, kReadOnlyText, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRASKREPLACE, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWROLDICON, L"Static", kTypeMask, SS_ICON, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWROLDSIZE, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWROLDTIME, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRQUESTION, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRNEWICON, L"Static", kTypeMask, SS_ICON, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRNEWSIZE, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRNEWTIME, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"REPLACEFILEDLG", IDC_OWRYES, L"Button", kTypeMask, kDefault, kReplaceButton},
    {L"REPLACEFILEDLG", IDC_OWRALL, L"Button", kTypeMask, BS_PUSHBUTTON, kReplaceButton},
    {L"REPLACEFILEDLG", IDC_OWRRENAME, L"Button", kTypeMask, BS_PUSHBUTTON, kReplaceButton},
    {L"REPLACEFILEDLG", IDC_OWRNO, L"Button", kTypeMask, BS_PUSHBUTTON, kReplaceButton},
    {L"REPLACEFILEDLG", IDC_OWRNOALL, L"Button", kTypeMask, BS_PUSHBUTTON, kReplaceButton},
    {L"REPLACEFILEDLG", IDC_OWRCANCEL, L"Button", kTypeMask, BS_PUSHBUTTON, kReplaceButton},

    {L"RENAMEDLG", IDC_RENAMEFROM, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"RENAMEDLG", IDC_RENAMEOLD, L"Edit", ES_READONLY, ES_READONLY, kAnywhere},
    {L"RENAMEDLG", IDC_RENAMETO, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"RENAMEDLG", IDC_RENAMENEW, L"Edit", ES_READONLY | WS_TABSTOP, WS_TABSTOP, kAnywhere},
    {L"RENAMEDLG", IDOK, L"Button", kTypeMask, kDefault, kAnywhere},
    {L"RENAMEDLG", IDCANCEL, L"Button", kTypeMask, BS_PUSHBUTTON, kAnywhere},

    {L"GETPASSWORD1", IDC_PASSWORDENTER, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"GETPASSWORD1", IDC_PASSWORDFILE, L"Static", kTypeMask | SS_NOPREFIX, SS_LEFT | SS_NOPREFIX, kAnywhere},
    {L"GETPASSWORD1", IDC_PASSWORD, L"Edit", ES_PASSWORD | WS_TABSTOP, ES_PASSWORD | WS_TABSTOP, kAnywhere},
    {L"GETPASSWORD1", IDOK, L"Button", kTypeMask, kDefault, kAnywhere},
    {L"GETPASSWORD1", IDCANCEL, L"Button", kTypeMask, BS_PUSHBUTTON, kAnywhere},

    {L"LICENSEDLG", IDC_LICENSELOGO, L"Static", kTypeMask, SS_BITMAP, {6, 9, 61, 186}},
    {L"LICENSEDLG", IDC_LICENSETEXT, L"RichEdit20W", kReadOnlyText, kReadOnlyText, kAnywhere},
    {L"LICENSEDLG", IDC_SEPARATOR, L"Static", kTypeMask, SS_ETCHEDHORZ, kAnywhere},
    {L"LICENSEDLG", IDOK, L"Button", kTypeMask, kDefault, kAnywhere},
    {L"LICENSEDLG", IDCANCEL, L"Button", kTypeMask, BS_PUSHBUTTON, kAnywhere},

    {L"ASKNEXTVOL", IDC_NEXTVOLINFO1, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"ASKNEXTVOL", IDC_NEXTVOLNAME, L"Edit", WS_TABSTOP, WS_TABSTOP, kAnywhere},
    {L"ASKNEXTVOL", IDC_NEXTVOLFIND, L"Button", kTypeMask, BS_PUSHBUTTON, kAnywhere},
    {L"ASKNEXTVOL", IDC_NEXTVOLINFO2, L"Static", kTypeMask, SS_LEFT, kAnywhere},
    {L"ASKNEXTVOL", IDOK, L"Button", kTypeMask, kDefault, kAnywhere},
    {L"ASKNEXTVOL", IDCANCEL, L"Button", kTypeMask, BS_PUSHBUTTON, kAnywhere},
};

// ---- DLGTEMPLATEEX, read from the module's own resources ----

struct TemplateItem {
  // Style, position and size are kept as the template states them, in dialog units and before the
  // dialog manager or the control changes anything.
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::wstring text;
};

// The parts of a parsed template that the tests compare. The point size stays 0 and the typeface
// empty when the template has no font block.
struct DialogTemplate {
  DWORD style = 0;
  int cx = 0, cy = 0;
  int pointSize = 0;
  std::wstring typeface;
  std::wstring caption;
  std::vector<TemplateItem> items;
};

// Reads a DLGTEMPLATEEX without ever reading past the resource; nullopt when it is missing
// or malformed.
class TemplateReader {
 public:
  // Borrows the bytes without copying them, so the resource must stay mapped while the reader is
  // in use.
  TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

  bool Word(WORD& out) { return Raw(&out, 2); }
  bool Dword(DWORD& out) { return Raw(&out, 4); }
  bool Short(int& out) {
    int16_t v;
    if (!Raw(&v, 2)) return false;
    out = v;
    return true;
  }
  bool String(std::wstring& out) {
    out.clear();
    // Ends at the null terminator. When the data runs out first, Word fails, the loop ends and the
    // string counts as malformed.
    for (WORD c; Word(c);) {
      if (c == 0) return true;
      out.push_back(static_cast<wchar_t>(c));
    }
    return false;
  }
  // A string or an ordinal (0xFFFF then a number, given back as "#number").
  bool StringOrOrdinal(std::wstring& out) {
    WORD first;
    if (!Word(first)) return false;
    if (first == 0xFFFF) {
      WORD ordinal;
      if (!Word(ordinal)) return false;
      out = L"#" + std::to_wstring(ordinal);
      return true;
    }
    // The word just read was the string's first character and not the ordinal mark, so the
    // position goes back by its two bytes and String reads it again. For an empty string that word
    // is the terminator.
    pos_ -= 2;
    return String(out);
  }
  // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8. This may move past the end of the
  // data, which the range check of the next read catches.
  void AlignDword() { pos_ = (pos_ + 3) & ~size_t{3}; }
  bool Skip(size_t n) {
    // Comparing n with the remaining bytes avoids an overflow that pos_ + n could have. With 10
    // bytes, position 8 and n 4, two remain and the skip is refused without moving.
    if (pos_ > size_ || size_ - pos_ < n) return false;
    pos_ += n;
    return true;
  }

 private:
  bool Raw(void* out, size_t n) {
    if (pos_ > size_ || size_ - pos_ < n) return false;
    // Copied bytewise, because a field in the resource need not be aligned for its type.
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Looks in the executable that is running, so the resources under test must be linked into the
// test program. The pointer leads into the mapped module: it stays valid while the module is
// loaded and needs no freeing.
std::optional<std::pair<const BYTE*, DWORD>> ResourceBytes(const wchar_t* name, const wchar_t* type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, type);
  if (info == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, info);
  if (loaded == nullptr) return std::nullopt;
  return std::make_pair(static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(module, info));
}

// Reads the fields strictly in their stored order, because strings of varying length make later
// offsets depend on earlier ones. A failed read at any point gives nullopt for the whole template,
// never a partial one.
std::optional<DialogTemplate> ReadDialogTemplate(const wchar_t* name) {
  auto bytes = ResourceBytes(name, RT_DIALOG);
  if (!bytes) return std::nullopt;
  TemplateReader r(bytes->first, bytes->second);
  DialogTemplate t;
  WORD version, signature, count, weight;
  DWORD helpId, exStyle;
  int x, y;
  std::wstring menu, windowClass;
  // Version 1 with the signature 0xFFFF marks the extended template format. The older format has
  // other fields in this place and is rejected.
  if (!r.Word(version) || !r.Word(signature) || version != 1 || signature != 0xFFFF) return std::nullopt;
  if (!r.Dword(helpId) || !r.Dword(exStyle) || !r.Dword(t.style) || !r.Word(count)) return std::nullopt;
  if (!r.Short(x) || !r.Short(y) || !r.Short(t.cx) || !r.Short(t.cy)) return std::nullopt;
  if (!r.StringOrOrdinal(menu) || !r.StringOrOrdinal(windowClass) || !r.String(t.caption)) return std::nullopt;
  // The font fields are stored only when the style announces them. Reading them without that would
  // shift all that follows. The two skipped bytes are the italic flag and the character set.
  if ((t.style & (DS_SETFONT | DS_SHELLFONT)) != 0) {
    if (!r.Short(t.pointSize) || !r.Word(weight) || !r.Skip(2) || !r.String(t.typeface)) return std::nullopt;
  }
  for (WORD i = 0; i < count; ++i) {
    TemplateItem item;
    DWORD itemHelpId, itemExStyle, id;
    WORD extra;
    std::wstring itemClass;
    // Item records start on a four-byte boundary, while the strings before them may end on any
    // even offset.
    r.AlignDword();
    if (!r.Dword(itemHelpId) || !r.Dword(itemExStyle) || !r.Dword(item.style)) return std::nullopt;
    if (!r.Short(item.x) || !r.Short(item.y) || !r.Short(item.cx) || !r.Short(item.cy) || !r.Dword(id))
      return std::nullopt;
    // The last word gives the length in bytes of the control's creation data, which must be
    // skipped to reach the next item.
    if (!r.StringOrOrdinal(itemClass) || !r.StringOrOrdinal(item.text) || !r.Word(extra) || !r.Skip(extra))
      return std::nullopt;
    // The stored id is unsigned. Going through int32_t turns 0xFFFFFFFF into -1, the form in which
    // GetDlgCtrlID reports it too.
    item.id = static_cast<int>(static_cast<int32_t>(id));
    t.items.push_back(std::move(item));
  }
  return t;
}

// ---- Dialogs created hidden from the module's templates ----

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Widens character by character, which is right for ASCII only. The overload below relies on
// wchar_t being a 16-bit unit, as it is on Windows.
std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }
std::wstring Widen(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring WindowText(HWND window) {
  // Texts of more than 1023 characters would be cut here; the labels and captions compared with it
  // have to stay shorter.
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

std::wstring ClassName(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

class ModuleResourcesTest : public ::testing::Test {
 protected:
  // The rich-edit class comes from the system's riched20.dll and the progress bar from the
  // common controls; the front end loads both before its first dialog.
  static void SetUpTestSuite() {
    wchar_t path[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    ASSERT_GT(length, 0u);
    richEdit_.Reset(LoadLibraryW((std::wstring(path, length) + L"\\riched20.dll").c_str()));
    ASSERT_TRUE(richEdit_);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
  }
  // The dialogs belong to the fixture objects, which are gone by now, so no rich-edit window is
  // left when the library is released.
  static void TearDownTestSuite() { richEdit_.Reset(); }

  // The dialog of that name, created once per test and destroyed with the fixture.
  HWND Dialog(const std::wstring& name) {
    // A dialog is created on first use and then shared within the test. A failed creation is kept
    // as a null window and returned as null, so callers must check the result.
    auto it = dialogs_.find(name);
    if (it != dialogs_.end()) return it->second.get();
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), name.c_str(), nullptr, QuietDialogProc, 0);
    return dialogs_.emplace(name, UniqueWindow(dialog)).first->second.get();
  }

 private:
  static inline UniqueModule richEdit_;
  std::map<std::wstring, UniqueWindow> dialogs_;
};

// Both parts of the key must match. Null means that the text table has no such row, and the
// callers turn that into a failure.
const EnglishDialogText* FindEnglishText(std::string_view dialog, std::string_view key) {
  for (const EnglishDialogText& row : EnglishDialogTexts()) {
    if (row.dialog == dialog && row.key == key) return &row;
  }
  return nullptr;
}

// ---- Texts ----

TEST_F(ModuleResourcesTest, EveryDialogRowOfTheKeyTableShowsItsEnglishText) {
  int rows = 0;
  for (const LanguageKey& row : LanguageKeyTable()) {
    // Rows whose key does not start with a dollar sign are not dialog texts and are left out of
    // the count as well.
    if (row.key.empty() || row.key[0] != '$') continue;
    ++rows;
    SCOPED_TRACE(std::string(row.key));
    const size_t colon = row.key.find(':');
    ASSERT_NE(colon, std::string_view::npos);
    // For "$REPLACEFILEDLG:CAPTION" the colon is at index 15, so the 14 characters from index 1
    // are the dialog name and "CAPTION" is the key.
    const std::string_view dialogName = row.key.substr(1, colon - 1);
    const std::string_view key = row.key.substr(colon + 1);
    const EnglishDialogText* english = FindEnglishText(dialogName, key);
    ASSERT_NE(english, nullptr) << "no English text for this key";
    EXPECT_EQ(english->control, row.number);

    HWND dialog = Dialog(Widen(dialogName));
    ASSERT_NE(dialog, nullptr) << "dialog resource missing or not creatable";
    // A SIZE row has no control to compare. The checks above have still shown that it has an
    // English row and that its dialog can be created.
    if (key == "SIZE") continue;
    if (key == "CAPTION") {
      EXPECT_EQ(WindowText(dialog), Widen(english->text));
      continue;
    }
    HWND item = GetDlgItem(dialog, row.number);
    ASSERT_NE(item, nullptr) << "no control " << row.number;
    EXPECT_EQ(WindowText(item), Widen(english->text));
  }
  // Guards against a loop that silently checks fewer rows. Adding or removing a dialog key means
  // changing this number too.
  EXPECT_EQ(rows, 40);
}

// The reverse direction: a text written into a template but missing from the English source
// would never be localised.
TEST_F(ModuleResourcesTest, EveryTemplateTextIsALocalisableRow) {
  for (const ExpectedDialog& expected : kDialogs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(expected.name)));
    std::optional<DialogTemplate> t = ReadDialogTemplate(expected.name);
    ASSERT_TRUE(t);
    // Narrows each character by itself, which holds because the dialog names are plain ASCII.
    std::string dialogName(expected.name, expected.name + wcslen(expected.name));
    const EnglishDialogText* caption = FindEnglishText(dialogName, "CAPTION");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(t->caption, Widen(caption->text));
    for (const TemplateItem& item : t->items) {
      // Controls without a text, such as those filled at run time, need no row. A text given as an
      // ordinal reads as "#number", is not empty and would therefore need one.
      if (item.text.empty()) continue;
      bool found = false;
      for (const EnglishDialogText& row : EnglishDialogTexts()) {
        // Text and control id must agree in the same row; the right text under another id does not
        // count.
        if (row.dialog == dialogName && row.control == item.id && Widen(row.text) == item.text) found = true;
      }
      EXPECT_TRUE(found) << "control " << item.id << " has a text of its own";
    }
  }
}

// ---- Templates ----

TEST_F(ModuleResourcesTest, TemplatesHaveTheirSizeFontAndStyle) {
  // All of these bits are required, while further style bits are allowed. WS_VISIBLE is checked
  // separately because it must be absent.
  constexpr DWORD kStyle = DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  for (const ExpectedDialog& expected : kDialogs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(expected.name)));
    std::optional<DialogTemplate> t = ReadDialogTemplate(expected.name);
    ASSERT_TRUE(t) << "not a DIALOGEX template";
    if (expected.cx != kFree) {
      EXPECT_EQ(t->cx, expected.cx);
      EXPECT_EQ(t->cy, expected.cy);
    }
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_EQ(t->typeface, L"MS Shell Dlg 2");
    EXPECT_EQ(t->style & kStyle, kStyle);
    // A silent run must never flash a dialog before the front end decides to show it.
    EXPECT_EQ(t->style & WS_VISIBLE, 0u);
  }
}

TEST_F(ModuleResourcesTest, ControlsHaveTheirClassStyleAndPlace) {
  std::map<std::wstring, std::set<int>> expectedIds;
  for (const ExpectedControl& c : kControls) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.dialog) + L":" + std::to_wstring(c.id)));
    // Collected while the rows are checked and used after the loop to find controls that the table
    // does not list.
    expectedIds[c.dialog].insert(c.id);
    HWND dialog = Dialog(c.dialog);
    ASSERT_NE(dialog, nullptr);
    HWND item = GetDlgItem(dialog, c.id);
    ASSERT_NE(item, nullptr);
    // The class name comes from the live window, so this also shows that the class was registered
    // and the control created. Style and place come from the template, where they are still in
    // dialog units.
    EXPECT_EQ(ClassName(item), c.windowClass);

    std::optional<DialogTemplate> t = ReadDialogTemplate(c.dialog);
    ASSERT_TRUE(t);
    auto it = std::find_if(t->items.begin(), t->items.end(), [&](const TemplateItem& i) { return i.id == c.id; });
    ASSERT_NE(it, t->items.end());
    EXPECT_EQ(it->style & c.styleMask, c.styleBits) << std::hex << "style 0x" << it->style;
    const int want[] = {c.box.x, c.box.y, c.box.cx, c.box.cy};
    const int have[] = {it->x, it->y, it->cx, it->cy};
    const char* names[] = {"x", "y", "cx", "cy"};
    for (int k = 0; k < 4; ++k) {
      // Fields marked kFree are passed over one by one, so a row can fix a size and leave the
      // position open.
      if (want[k] != kFree) {
        EXPECT_EQ(have[k], want[k]) << names[k];
      }
    }
  }
  // No control the table does not know, and no id twice in one dialog.
  for (const ExpectedDialog& d : kDialogs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(d.name)));
    std::optional<DialogTemplate> t = ReadDialogTemplate(d.name);
    ASSERT_TRUE(t);
    // A multiset keeps repeated ids. For ids 1, 1 and 2 the set comparison would pass against {1,
    // 2}, but the count of 3 against 2 reveals the duplicate.
    std::multiset<int> ids;
    for (const TemplateItem& item : t->items) ids.insert(item.id);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), expectedIds[d.name]);
    EXPECT_EQ(ids.size(), expectedIds[d.name].size());
  }
}

TEST_F(ModuleResourcesTest, ReplaceButtonsStandInTwoRowsOfThree) {
  std::optional<DialogTemplate> t = ReadDialogTemplate(L"REPLACEFILEDLG");
  ASSERT_TRUE(t);
  std::map<int, int> ys;
  for (const TemplateItem& item : t->items) ys[item.id] = item.y;
  EXPECT_EQ(ys[IDC_OWRYES], ys[IDC_OWRALL]);
  EXPECT_EQ(ys[IDC_OWRYES], ys[IDC_OWRRENAME]);
  EXPECT_EQ(ys[IDC_OWRNO], ys[IDC_OWRNOALL]);
  EXPECT_EQ(ys[IDC_OWRNO], ys[IDC_OWRCANCEL]);
  // The second row starts at least one button height below the first; 13 is the height in
  // kReplaceButton.
  EXPECT_GE(ys[IDC_OWRNO], ys[IDC_OWRYES] + 13);
}

// ---- Layout as the dialog manager builds it, in pixels ----

struct Child {
  HWND window;
  int id;
  RECT rect;  // in the dialog's client coordinates
  DWORD style;
};

std::vector<Child> VisibleChildren(HWND dialog) {
  std::vector<Child> children;
  for (HWND w = GetWindow(dialog, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    Child c{w, GetDlgCtrlID(w), {}, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE))};
    // Tests the style bit and not IsWindowVisible, which would report false for all children
    // because the dialog itself is never shown.
    if ((c.style & WS_VISIBLE) == 0) continue;  // shown only in place of others
    GetWindowRect(w, &c.rect);
    // A RECT is passed as two points, so both corners change from screen to client coordinates in
    // one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c.rect), 2);
    children.push_back(c);
  }
  return children;
}

bool IsLine(const Child& c) { return ClassName(c.window) == L"Static" && (c.style & kTypeMask) == SS_ETCHEDHORZ; }

TEST_F(ModuleResourcesTest, ControlsStayInsideTheirDialogAndApart) {
  for (const ExpectedDialog& d : kDialogs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(d.name)));
    HWND dialog = Dialog(d.name);
    ASSERT_NE(dialog, nullptr);
    RECT client;
    GetClientRect(dialog, &client);
    std::vector<Child> children = VisibleChildren(dialog);
    // A separator line may run from edge to edge and a little beyond (the template adds two
    // dialog units, and an etched static may widen itself by its frame).
    RECT beyond{0, 0, 4, 0};
    // Turns four horizontal dialog units into pixels for this dialog's font, so the allowance
    // grows with the font instead of being a fixed pixel count.
    MapDialogRect(dialog, &beyond);
    for (const Child& c : children) {
      // The allowance applies to the left and right edges of separator lines; vertically they must
      // stay inside like any other control.
      const int slack = IsLine(c) ? beyond.right : 0;
      EXPECT_GE(c.rect.left, client.left - slack) << "control " << c.id;
      EXPECT_GE(c.rect.top, client.top) << "control " << c.id;
      EXPECT_LE(c.rect.right, client.right + slack) << "control " << c.id;
      EXPECT_LE(c.rect.bottom, client.bottom) << "control " << c.id;
    }
    for (size_t i = 0; i < children.size(); ++i) {
      // Starting at i + 1 visits each pair once. Rectangles that merely touch do not intersect.
      // Hidden controls are not in the list: in STARTDLG the progress line at y 165 would
      // otherwise cross the button that spans 155 to 169.
      for (size_t j = i + 1; j < children.size(); ++j) {
        RECT overlap;
        EXPECT_FALSE(IntersectRect(&overlap, &children[i].rect, &children[j].rect))
            << "controls " << children[i].id << " and " << children[j].id << " overlap";
      }
    }
  }
}

// The English texts fit their labels and buttons in the dialog's own font.
TEST_F(ModuleResourcesTest, TextsFitTheirControls) {
  for (const ExpectedDialog& d : kDialogs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(d.name)));
    HWND dialog = Dialog(d.name);
    ASSERT_NE(dialog, nullptr);
    for (const Child& c : VisibleChildren(dialog)) {
      const std::wstring text = WindowText(c.window);
      const std::wstring cls = ClassName(c.window);
      // Edit, combo and rich-edit controls can scroll their text, so the fit is checked for labels
      // and buttons alone.
      if (text.empty() || (cls != L"Static" && cls != L"Button")) continue;
      HDC dc = GetDC(c.window);
      ASSERT_NE(dc, nullptr);
      // A fresh device context holds the system font. The control's own font must be selected
      // before measuring, or the widths would belong to another typeface.
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(c.window, WM_GETFONT, 0, 0)));
      const int width = c.rect.right - c.rect.left;
      const int height = c.rect.bottom - c.rect.top;
      // The width is given and the height is to be found: with word breaks the text grows
      // downwards, and a single word wider than the control pushes the right edge beyond width.
      RECT need{0, 0, width, 0};
      if (cls == L"Button") {
        // Room for the button's frame and focus rectangle on both sides.
        DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
        EXPECT_LE(need.right + 12, width) << "button " << c.id << " \"" << testing::PrintToString(text) << "\"";
        EXPECT_LE(need.bottom + 4, height) << "button " << c.id;
      } else {
        UINT flags = DT_CALCRECT | DT_WORDBREAK;
        // Without SS_NOPREFIX a label treats an ampersand as a mnemonic mark and does not draw it.
        // The measurement must follow the same rule to get the drawn width.
        if ((c.style & SS_NOPREFIX) != 0) flags |= DT_NOPREFIX;
        DrawTextW(dc, text.c_str(), -1, &need, flags);
        EXPECT_LE(need.right, width) << "label " << c.id;
        EXPECT_LE(need.bottom, height) << "label " << c.id << " needs " << need.bottom << " pixels";
      }
      // The control's font is taken out of the device context again before the context is given
      // back.
      SelectObject(dc, old);
      ReleaseDC(c.window, dc);
    }
  }
}

// ---- Icon, manifest, version ----

TEST_F(ModuleResourcesTest, IconHoldsEverySizeAndLoads) {
  auto group = ResourceBytes(MAKEINTRESOURCEW(IDI_MAINICON), RT_GROUP_ICON);
  ASSERT_TRUE(group);
  ASSERT_GE(group->second, 6u);
  WORD count;
  std::memcpy(&count, group->first + 4, 2);
  // The group is a 6-byte header followed by 14 bytes per image, with the count at offset 4. Six
  // images make 6 + 84 = 90 bytes, and any other size means a damaged group. This also keeps the
  // reads in the loop inside the data.
  ASSERT_EQ(group->second, 6u + 14u * count);
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry = group->first + 6 + 14 * i;
    WORD bits, id;
    std::memcpy(&bits, entry + 6, 2);
    std::memcpy(&id, entry + 12, 2);
    // The side is stored in one byte, which cannot hold 256, so 0 stands for it.
    const int side = entry[0] == 0 ? 256 : entry[0];
    EXPECT_EQ(entry[0], entry[1]);
    EXPECT_EQ(bits, 32) << side << " pixels";
    sizes.insert(side);
    // The group entry holds the id of the image but not its data; the pixels are a separate
    // RT_ICON resource under that id.
    auto image = ResourceBytes(MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_TRUE(image);
    // Every image a PNG: the module's size budget has no room for 32-bit bitmaps.
    const bool png = image->second >= 8 && std::memcmp(image->first, "\x89PNG\r\n\x1a\n", 8) == 0;
    EXPECT_TRUE(png) << side << " pixels";
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));

  for (int side : {16, 32, 256}) {
    SCOPED_TRACE(side);
    UniqueIcon icon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON,
                                                  side, side, LR_DEFAULTCOLOR)));
    ASSERT_TRUE(icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    // GetIconInfo creates two bitmaps that belong to the caller, so both are handed to owners
    // before the next assertion can leave the test.
    UniqueGdiObject color(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    ASSERT_TRUE(GetObjectW(color.get(), sizeof(bitmap), &bitmap));
    EXPECT_EQ(bitmap.bmWidth, side);
    EXPECT_EQ(bitmap.bmHeight, side);
  }
}

std::string ManifestText() {
  auto bytes = ResourceBytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (!bytes) return {};
  // The length comes from the resource, because the manifest text is not terminated by a null.
  return std::string(reinterpret_cast<const char*>(bytes->first), bytes->second);
}

std::string ProjectVersion(char separator, bool fourParts) {
  std::string v = std::to_string(TOBRIX_VERSION_MAJOR) + separator + std::to_string(TOBRIX_VERSION_MINOR) + separator +
                  std::to_string(TOBRIX_VERSION_PATCH);
  return fourParts ? v + separator + "0" : v;
}

TEST_F(ModuleResourcesTest, ManifestRunsAsInvokerWithThemedControlsAndLongPaths) {
  const std::string manifest = ManifestText();
  ASSERT_FALSE(manifest.empty());
  // These are searched as literal pieces of text, so a change of attribute order, quoting or
  // spacing in the manifest fails the test even when its meaning is the same.
  for (const char* part : {
           "level=\"asInvoker\" uiAccess=\"false\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "processorArchitecture=\"amd64\"", ">true</dpiAware>", ">system</dpiAwareness>", ">true</longPathAware>",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
       }) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  EXPECT_NE(manifest.find("version=\"" + ProjectVersion('.', true) + "\""), std::string::npos)
      << "the assembly version is not the project's";

  // The manifest is in effect: the process's activation context sends comctl32.dll to the
  // version 6 assembly. (Wine's comctl32 reports 5.81 from DllGetVersion in either case.)
  ACTCTX_SECTION_KEYED_DATA redirect{sizeof(redirect)};
  // With flags of 0 the call returns no activation context handle, so nothing has to be released
  // afterwards.
  EXPECT_TRUE(
      FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &redirect));
}

TEST_F(ModuleResourcesTest, VersionResourceNamesTheProduct) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  // The queried values point into block and are not copies, so block must live until the last
  // comparison.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // Two 16-bit numbers share each field: version 1.2 is 0x00010002. In the lower field the patch
  // number is the high half and the fourth part is 0.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(TOBRIX_VERSION_MAJOR << 16 | TOBRIX_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TOBRIX_VERSION_PATCH << 16));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
  // 1200 is 0x04B0. Together with the language 0x0409 it forms the name 040904B0 of the string
  // block queried below, so the two must change together.
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);

  const std::wstring version = Widen(std::string_view(ProjectVersion('.', false)));
  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"ProductName", L"Tobrix SFX"},
      {L"FileDescription", L"Tobrix self-extracting archive module"},
      {L"OriginalFilename", L"tobrix-sfx.exe"},
      {L"CompanyName", L"Tobrix SFX developers"},
      {L"FileVersion", version},
      {L"ProductVersion", version},
  };
  for (const auto& [name, expected] : strings) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    ASSERT_TRUE(
        VerQueryValueW(block.data(), (std::wstring(L"\\StringFileInfo\\040904B0\\") + name).c_str(), &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), expected);
  }
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright", &value, &length));
  EXPECT_GT(length, 1u);
}

// The logo for normal and for high-DPI screens: PNG resources 101 and 102 of these sizes,
// stored as palette images (the module's size budget has no room for more).
TEST_F(ModuleResourcesTest, LogoIsTwoPalettePngs) {
  struct Logo {
    int id;
    uint32_t width, height;
  };
  for (const Logo& logo : {Logo{IDB_LOGO, 93, 302}, Logo{IDB_LOGO_LARGE, 186, 604}}) {
    SCOPED_TRACE(logo.id);
    auto bytes = ResourceBytes(MAKEINTRESOURCEW(logo.id), L"PNG");
    ASSERT_TRUE(bytes);
    // The signature takes 8 bytes and the complete IHDR chunk 25, so this covers all the fixed
    // offsets read below.
    ASSERT_GE(bytes->second, 33u);
    ASSERT_EQ(std::memcmp(bytes->first, "\x89PNG\r\n\x1a\n", 8), 0);
    // PNG stores its numbers with the highest byte first, unlike the processor this runs on, so
    // they are put together byte by byte. The width 93 is stored as 00 00 00 5D.
    auto be32 = [&](size_t at) {
      const BYTE* p = bytes->first + at;
      return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    EXPECT_EQ(std::memcmp(bytes->first + 12, "IHDR", 4), 0);
    EXPECT_EQ(be32(16), logo.width);
    EXPECT_EQ(be32(20), logo.height);
    EXPECT_EQ(bytes->first[24], 8) << "bit depth";
    EXPECT_EQ(bytes->first[25], 3) << "colour type: palette";
    EXPECT_LE(bytes->second, 4096u);
  }
}

// A dialog named "RTL" turns the whole interface right to left, and a bitmap 101 would replace
// the PNG logo at every resolution: neither belongs in the English module.
TEST_F(ModuleResourcesTest, NoResourceChangesTheRun) {
  EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), L"RTL", RT_DIALOG), nullptr);
  // Resources are looked up by type as well as id, so a bitmap could exist beside the PNG under
  // the same number without a conflict at build time.
  EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_LOGO), RT_BITMAP), nullptr);
}

}  // namespace
}  // namespace tobrix
