// localized_strings.cpp - the table of localisable keys, string lookup by number with the
// module's string table behind it, the rotating text slots and dialog localisation.
#include "lang/localized_strings.h"

#include <algorithm>
#include <string>

#include "support/text_buffer.h"
#include "support/text_convert.h"

namespace tobrix {
namespace {

// A row pairs a block key with a number. In "s:" rows it is the string number that FindStringKey
// looks up; in "$" rows it is the control that LocalizeDialog sets. SIZE and CAPTION name no
// control, so they carry 0. Only the "s:" rows need sorting, since the "$" rows are scanned in
// full.
constexpr LanguageKey kKeyTable[100] = {
    {"s:IDS_BROWSETITLE", 100},
    {"s:IDS_CMDEXTRACTING", 101},
    {"s:IDS_SKIPPING", 102},
    {"s:IDS_UNEXPEOF", 103},
    {"s:IDS_FILEHEADERBROKEN", 104},
    {"s:IDS_HEADERBROKEN", 105},
    {"s:IDS_MAINHEADERBROKEN", 106},
    {"s:IDS_CMTHEADERBROKEN", 110},
    {"s:IDS_CMTBROKEN", 111},
    {"s:IDS_OUTOFMEMORYERROR", 112},
    {"s:IDS_UNKNOWNMETHOD", 113},
    {"s:IDS_CANNOTOPEN", 114},
    {"s:IDS_CANNOTCREATE", 120},
    {"s:IDS_CANNOTMKDIR", 121},
    {"s:IDS_ENCRCRCFAILED", 122},
    {"s:IDS_EXTRCRCFAILED", 123},
    {"s:IDS_PACKEDDATACRCFAILED", 124},
    {"s:IDS_WRITEERROR", 131},
    {"s:IDS_READERROR", 132},
    {"s:IDS_CLOSEERROR", 133},
    {"s:IDS_CANNOTFINDVOL", 134},
    {"s:IDS_BADARCHIVE", 140},
    {"s:IDS_EXTRACTING", 141},
    {"s:IDS_ASKNEXTVOLTITLE", 142},
    {"s:IDS_ARCHEADERBROKEN", 143},
    {"s:IDS_DONE", 144},
    {"s:IDS_ERROR", 150},
    {"s:IDS_ERRORS", 151},
    {"s:IDS_BYTES", 152},
    {"s:IDS_MODIFIEDON", 153},
    {"s:IDS_BADFOLDER", 154},
    {"s:IDS_CREATEERRORS", 160},
    {"s:IDS_RESTARTHINT", 161},
    {"s:IDS_CRCERRORS", 162},
    {"s:IDS_ALLFILES", 163},
    {"s:IDS_TITLE1", 170},
    {"s:IDS_TITLE1A", 171},
    {"s:IDS_TITLE2", 172},
    {"s:IDS_TITLE3", 173},
    {"s:IDS_TITLE4", 174},
    {"s:IDS_TITLE5", 175},
    {"s:IDS_TITLE6", 176},
    {"s:IDS_ARCBROKEN", 180},
    {"s:IDS_EXTRFILESTO", 185},
    {"s:IDS_EXTRFILESTOTEMP", 186},
    {"s:IDS_EXTRACTBUTTON", 190},
    {"s:IDS_EXTRACTPROGRESS", 191},
    {"s:IDS_MAXPATHLIMIT", 195},
    {"s:IDS_UNKENCMETHOD", 200},
    {"s:IDS_WRONGPASSWORD", 201},
    {"s:IDS_WRONGFILEPASSWORD", 202},
    {"s:IDS_COPYERROR", 210},
    {"s:IDS_CANNOTCREATELNKS", 220},
    {"s:IDS_CANNOTCREATELNKH", 221},
    {"s:IDS_ERRLNKTARGET", 222},
    {"s:IDS_NEEDADMIN", 225},
    {"s:IDS_PAUSE", 230},
    {"s:IDS_CONTINUE", 231},
    {"s:IDS_SECWARNING", 240},
    {"s:IDS_SECDELDLL", 241},
    {"$STARTDLG:SIZE", 0},
    {"$STARTDLG:CAPTION", 0},
    {"$STARTDLG:IDC_DESTEDITTITLE", 101},
    {"$STARTDLG:IDC_CHANGEDIR", 103},
    {"$STARTDLG:IDC_PROGRESSBARTITLE", 107},
    {"$STARTDLG:IDOK", 1},
    {"$STARTDLG:IDCANCEL", 2},
    {"$REPLACEFILEDLG:SIZE", 0},
    {"$REPLACEFILEDLG:CAPTION", 0},
    {"$REPLACEFILEDLG:IDC_OWRFILEEXISTS", 114},
    {"$REPLACEFILEDLG:IDC_OWRASKREPLACE", 115},
    {"$REPLACEFILEDLG:IDC_OWRQUESTION", 116},
    {"$REPLACEFILEDLG:IDC_OWRYES", 108},
    {"$REPLACEFILEDLG:IDC_OWRALL", 111},
    {"$REPLACEFILEDLG:IDC_OWRRENAME", 110},
    {"$REPLACEFILEDLG:IDC_OWRNO", 109},
    {"$REPLACEFILEDLG:IDC_OWRNOALL", 112},
    {"$REPLACEFILEDLG:IDC_OWRCANCEL", 113},
    {"$RENAMEDLG:SIZE", 0},
    {"$RENAMEDLG:CAPTION", 0},
    {"$RENAMEDLG:IDOK", 1},
    {"$RENAMEDLG:IDCANCEL", 2},
    {"$RENAMEDLG:IDC_RENAMEFROM", 101},
    {"$RENAMEDLG:IDC_RENAMETO", 103},
    {"$GETPASSWORD1:SIZE", 0},
    {"$GETPASSWORD1:CAPTION", 0},
    {"$GETPASSWORD1:IDC_PASSWORDENTER", 101},
    {"$GETPASSWORD1:IDOK", 1},
    {"$GETPASSWORD1:IDCANCEL", 2},
    {"$LICENSEDLG:SIZE", 0},
    {"$LICENSEDLG:CAPTION", 0},
    {"$LICENSEDLG:IDOK", 1},
    {"$LICENSEDLG:IDCANCEL", 2},
    {"$ASKNEXTVOL:SIZE", 0},
    {"$ASKNEXTVOL:CAPTION", 0},
    {"$ASKNEXTVOL:IDC_NEXTVOLINFO1", 101},
    {"$ASKNEXTVOL:IDC_NEXTVOLFIND", 103},
    {"$ASKNEXTVOL:IDC_NEXTVOLINFO2", 104},
    {"$ASKNEXTVOL:IDOK", 1},
    {"$ASKNEXTVOL:IDCANCEL", 2},
};

// The string rows come first and ascend by number, so "s" rows are found by halving.
constexpr std::size_t kStringRowCount = 60;

constexpr bool StringRowsAscend() {
  for (std::size_t i = 0; i < kStringRowCount; ++i) {
    if (kKeyTable[i].key.substr(0, 2) != "s:") return false;
    if (i > 0 && kKeyTable[i - 1].number >= kKeyTable[i].number) return false;
  }
  // The row just past the count must not be a string row, so adding an "s:" row without raising
  // kStringRowCount stops the build instead of leaving that row out of the search.
  return kKeyTable[kStringRowCount].key.substr(0, 2) != "s:";
}
static_assert(StringRowsAscend(), "string rows must lead the key table in ascending order");

// Integer arithmetic of the dialog scale: 32-bit signed products that wrap as the
// platform's would, never undefined behaviour on a hostile SIZE text.
std::int32_t Mul32(std::int32_t a, std::int32_t b) noexcept {
  // Unsigned products wrap modulo 2^32 where signed overflow would be undefined: 50000 * 50000 =
  // 2,500,000,000 comes back as -1,794,967,296.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t Add32(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub32(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// Truncates toward zero, so -5 / 2 gives -2. The divisor must not be zero; LocalizeDialog passes
// only 100 and 2.
std::int32_t Div32(std::int32_t a, std::int32_t b) noexcept {
  if (b == -1) return Sub32(0, a);  // INT_MIN / -1 wraps
  return a / b;
}

// An optional "-" and decimal digits up to the first other character; no blanks skipped.
std::int32_t ParseScaleNumber(std::u16string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  std::uint32_t value = 0;
  // Stops at the first non-digit, so "125*110" gives 125, while text without leading digits gives
  // 0. Too many digits wrap silently: 4294967297 becomes 1.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// Builds the same "$NAME:" form that the block parser puts before DIALOG keys: "STARTDLG" gives
// "$STARTDLG:". The colon keeps a name from matching a longer one that starts the same way. With
// one byte per character, 77 characters plus "$" and ":" just fill the 79 bytes.
std::string DialogKeyPrefix(std::u16string_view name) {
  std::u16string wide(name.substr(0, std::min<std::size_t>(name.size(), 77)));
  std::string ansi(wide.size() * 2 + 1, '\0');
  (void)WideToAnsi(wide.c_str(), ansi.data(), ansi.size());
  // The string was sized for two bytes per character, so the unused zero bytes must go; otherwise
  // they would sit before the colon and no key would match.
  ansi.resize(std::char_traits<char>::length(ansi.c_str()));
  std::string prefix = "$" + ansi + ":";
  if (prefix.size() > 79) prefix.resize(79);
  return prefix;
}

}  // namespace

std::span<const LanguageKey> LanguageKeyTable() noexcept { return kKeyTable; }

// Searches the string rows only, so a control number is never mistaken for a string number. A gap
// gives null: for 107 the search stops at the row for 110, and the numbers differ.
const LanguageKey* FindStringKey(int number) noexcept {
  const LanguageKey* first = kKeyTable;
  const LanguageKey* last = kKeyTable + kStringRowCount;
  const LanguageKey* it =
      std::lower_bound(first, last, number, [](const LanguageKey& row, int n) { return row.number < n; });
  if (it == last || it->number != number) return nullptr;
  return it;
}

// On failure the buffer is left untouched, whether the store is empty, the number has no row or
// the block lacks the key. A key present with an empty value still counts as found, so it hides
// the module's own string.
bool FindLanguageString(const LanguageText& store, int number, char16_t* buffer, std::size_t capacity) {
  if (store.empty()) return false;
  const LanguageKey* row = FindStringKey(number);
  if (row == nullptr) return false;
  return store.FindLanguageText(row->key, buffer, capacity);
}

char16_t* GetLocalString(const LanguageText& store, const ModuleStringTable& table, int number, char16_t* buffer,
                         std::size_t capacity) {
  CopyText(buffer, capacity, u"");
  if (!FindLanguageString(store, number, buffer, capacity)) {
    // A failed load may have written to the buffer, so it is emptied again; the caller gets
    // terminated text in either case.
    if (!table.LoadModuleString(number, buffer, capacity)) CopyText(buffer, capacity, u"");
  }
  return buffer;
}

// Each call takes the next slot, so several results can be used together. A returned pointer keeps
// its text until the kSlotCount-th later call reuses the slot.
const char16_t* LocalStrings::LocalString(int number) {
  slotCounter_ = (slotCounter_ + 1) % kSlotCount;
  char16_t* slot = slots_[slotCounter_].data();
  return GetLocalString(number, slot, kSlotSize);
}

// Reads the flag that loading the block sets, so the block must be loaded first. It only adds the
// layout and never takes it away.
void ApplyDialogDirection(const LanguageText& store, LocalizableDialog& dialog) {
  if (store.IsRightToLeft()) dialog.AddRightToLeftLayout();
}

DialogScale ParseDialogScale(std::u16string_view text) noexcept {
  const std::size_t zero = text.find(u'\0');
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  DialogScale scale;
  const std::size_t star = text.find(u'*');
  if (star == std::u16string_view::npos) return scale;
  scale.sx = ParseScaleNumber(text);
  scale.sy = ParseScaleNumber(text.substr(star + 1));
  // Both numbers are percentages and must be positive. 100*100 counts as not valid because it
  // would change nothing, which spares LocalizeDialog the resizing; 100*120 is valid.
  scale.valid = scale.sx > 0 && scale.sy > 0 && !(scale.sx == 100 && scale.sy == 100);
  return scale;
}

void LocalizeDialog(const LanguageText& store, LocalizableDialog& dialog, std::u16string_view name) {
  const std::string prefix = DialogKeyPrefix(name);
  // Shared by the item texts and the caption, which are therefore cut to 1023 units.
  std::u16string buffer(1024, u'\0');

  for (const LanguageKey& row : kKeyTable) {
    // Rows numbered 0 are SIZE and CAPTION, which are handled separately below.
    if (row.number == 0 || !row.key.starts_with(prefix)) continue;
    if (store.FindLanguageText(row.key, buffer.data(), buffer.size())) {
      dialog.SetItemText(row.number, std::u16string_view(buffer.data()));
    }
  }

  std::u16string sizeText(512, u'\0');
  DialogScale scale;
  if (store.FindLanguageText(prefix + "SIZE", sizeText.data(), sizeText.size())) {
    scale = ParseDialogScale(std::u16string_view(sizeText.data()));
  }

  DialogRect w = dialog.GetWindowRect();
  const DialogRect c = dialog.GetClientRect();
  // The edges are counted as inclusive: left 100 and right 499 make a width of 400.
  const std::int32_t ww = Add32(Sub32(w.right, w.left), 1);
  const std::int32_t wh = Add32(Sub32(w.bottom, w.top), 1);
  // What the window has beyond its client area. This part is added back unscaled, since only the
  // client area grows.
  const std::int32_t bw = Sub32(ww, c.right);
  const std::int32_t bh = Sub32(wh, c.bottom);

  if (scale.valid) {
    // With a client width of 300, sx 120 and bw 8, the new width is 360 + 8 = 368.
    const std::int32_t nw = Add32(Div32(Mul32(c.right, scale.sx), 100), bw);
    const std::int32_t nh = Add32(Div32(Mul32(c.bottom, scale.sy), 100), bh);
    // Half the size change is taken off the position so the dialog keeps its centre: left 200 and
    // widths 308 to 368 give 200 - 30 = 170. Negative results become 0.
    const std::int32_t x = std::max<std::int32_t>(0, Add32(w.left, Div32(Sub32(ww, nw), 2)));
    const std::int32_t y = std::max<std::int32_t>(0, Add32(w.top, Div32(Sub32(wh, nh), 2)));
    dialog.SetDialogPos(x, y, nw, nh, (dialog.GetStyle() & kDialogCentreStyle) != 0);
    // The child offsets below are measured from the window's corner, which has just moved, so the
    // old rectangle would shift every child.
    w = dialog.GetWindowRect();
  }

  if (store.FindLanguageText(prefix + "CAPTION", buffer.data(), buffer.size())) {
    dialog.SetCaption(std::u16string_view(buffer.data()));
  }

  if (!scale.valid) return;
  const std::int32_t frame = dialog.DialogFrameHeight();
  const DialogChild first = dialog.FirstChild();
  DialogChild child = first;
  // Ends at a null child, on returning to the first one, or after 512 children, so a sibling chain
  // that never closes cannot loop forever.
  for (int count = 0; child != 0 && count < 512; ++count) {
    const DialogRect r = dialog.GetChildRect(child);
    // Takes off one side border and the window's left edge, then scales: left 214, bw 8 and window
    // left 200 give 10, which sx 120 turns into 12.
    const std::int32_t x = Div32(Mul32(Sub32(Sub32(r.left, bw / 2), w.left), scale.sx), 100);
    // The height above the client area is bh without the bottom frame: bh 31 and frame 4 leave 27,
    // so top 147 in a window at 100 gives 20, and sy 110 makes it 22.
    const std::int32_t y = Div32(Mul32(Sub32(Sub32(r.top, Sub32(bh, frame)), w.top), scale.sy), 100);
    const std::int32_t width = Div32(Mul32(Add32(Sub32(r.right, r.left), 1), scale.sx), 100);
    const std::int32_t height = Div32(Mul32(Add32(Sub32(r.bottom, r.top), 1), scale.sy), 100);
    dialog.SetChildPos(child, x, y, width, height);
    child = dialog.NextSibling(child);
    if (child == first) break;
  }
}

}  // namespace tobrix
