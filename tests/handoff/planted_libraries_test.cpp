// The planted-library check: the preload marker and its list, which names are looked for on
// which system, in which order, and the warning's text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sfx/planted_libraries.h"

namespace tobrix {
namespace {

// Lays the text into a zeroed field of the marker's size, the way the marker is stored. The copy
// is capped at that size and takes no NUL along, so a text of 16 characters fills the field and
// leaves it unterminated.
std::optional<std::uint64_t> Offset(const char* text) {
  char field[kPreloadMarkerSize] = {};
  std::memcpy(field, text, std::min(std::strlen(text), kPreloadMarkerSize));
  return PreloadListOffset(field);
}

TEST(PreloadMarker, Offset) {
  EXPECT_EQ(Offset("xlistpos"), std::nullopt);  // as built: no list
  EXPECT_EQ(Offset("x123"), std::nullopt);
  EXPECT_EQ(Offset(""), std::nullopt);
  EXPECT_EQ(Offset("-5"), std::nullopt);
  // Zero is a real offset, which is why the absence of a list is reported as nullopt and not as 0.
  EXPECT_EQ(Offset("0"), 0u);
  EXPECT_EQ(Offset("391168"), 391168u);
  // Digits are read up to the first other character, so the 34 after the letter does not count. A
  // text that does not begin with a digit gives no offset.
  EXPECT_EQ(Offset("12a34"), 12u);
  EXPECT_EQ(Offset("1234567890123456"), 1234567890123456u);  // all 16 bytes, no NUL
}

// Writes each character low byte first, so 'a' becomes 61 00.
std::vector<std::uint8_t> Utf16(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

TEST(PreloadList, Names) {
  using Names = std::vector<std::u16string>;
  EXPECT_EQ(PreloadLibraryNames(Utf16(u"cabinet.dll XmlLite.dll\tmlang.dll")),
            (Names{u"cabinet.dll", u"XmlLite.dll", u"mlang.dll"}));
  // Quotes keep the blank inside a name and are dropped from it. Leading, trailing and repeated
  // blanks give no empty names.
  EXPECT_EQ(PreloadLibraryNames(Utf16(u"  \"my lib.dll\"  b.dll  ")), (Names{u"my lib.dll", u"b.dll"}));
  // The length 11 is passed because the literal holds a NUL after its first five characters, and a
  // string built without it would end there.
  EXPECT_EQ(PreloadLibraryNames(Utf16(std::u16string(u"a.dll\0b.dll", 11))), (Names{u"a.dll"}));  // NUL ends it
  std::vector<std::uint8_t> odd = Utf16(u"a.dll b");
  odd.push_back('c');  // half a character: dropped
  EXPECT_EQ(PreloadLibraryNames(odd), (Names{u"a.dll", u"b"}));
  // A name is cut to 259 characters, and the rest does not turn up as a second name.
  EXPECT_EQ(PreloadLibraryNames(Utf16(std::u16string(300, u'n'))), (Names{std::u16string(259, u'n')}));
  EXPECT_EQ(PreloadLibraryNames({}), Names{});
}

TEST(PreloadList, ReadsAtMost32766Bytes) {
  // 16,380 characters of blanks and one name across the limit: 3 of its characters remain.
  std::u16string text(16380, u' ');
  // The limit of 32766 bytes is 16383 characters. The blanks use 16380 of them, which leaves room
  // for "abc".
  text += u"abcdef.dll";
  EXPECT_EQ(PreloadLibraryNames(Utf16(text)), std::vector<std::u16string>{u"abc"});
}

// Answers from two sets and logs each request in order, so a test can check which lookups were
// made as well as the result. Names are compared exactly, including case.
class FakeProbe final : public LibraryProbe {
 public:
  std::set<std::u16string> inSystem;
  std::set<std::u16string> beside;
  std::vector<std::u16string> loaded;
  std::vector<std::u16string> looked;
  bool LoadFromSystemFolder(std::u16string_view name) override {
    // The name is logged before the answer is known, so loaded also holds the names whose load
    // failed.
    loaded.emplace_back(name);
    return inSystem.count(std::u16string(name)) != 0;
  }
  bool ExistsBesideModule(std::u16string_view name) override {
    looked.emplace_back(name);
    return beside.count(std::u16string(name)) != 0;
  }
};

// A set sorts the names and so loses the list's order. That is enough here, since the probe only
// asks whether a name is present.
std::set<std::u16string> AllOfFirstList() { return {kPlantedFirstList.begin(), kPlantedFirstList.end()}; }

TEST(PlantedLibraries, CleanFolder) {
  FakeProbe probe;
  probe.inSystem = AllOfFirstList();
  // The version holds the major number in its high byte and the minor in its low byte: 0xA00 is
  // 10.0 and 0x501 is 5.1. The second argument limits the search to the first list.
  EXPECT_EQ(FindPlantedLibrary(0xA00, true, probe), std::nullopt);
  // Every name but DXGIDebug.dll was loaded from the system folder; only that one was looked for.
  EXPECT_EQ(probe.loaded.size(), 7u);
  EXPECT_EQ(probe.looked, std::vector<std::u16string>{u"DXGIDebug.dll"});
}

TEST(PlantedLibraries, WhichNamesCount) {
  struct Case {
    const char* label;
    unsigned version;
    bool limited;
    std::set<std::u16string> inSystem;
    std::set<std::u16string> beside;
    // Holds nullopt when no name may be reported. In the cases with sfc_os.dll and usp10.dll the
    // expected name comes later in the alphabet than the other planted one, so a search in sorted
    // order would fail them.
    std::optional<std::u16string> planted;
  };
  const Case cases[] = {
      {"a system library loaded from the system folder is safe", 0xA00, true, AllOfFirstList(), {u"version.dll"},
       std::nullopt},
      {"DXGIDebug.dll counts even when the system has it", 0xA00, true, AllOfFirstList(), {u"DXGIDebug.dll"},
       u"DXGIDebug.dll"},
      {"a library the system folder lacks counts", 0x600, true, {u"version.dll"}, {u"cryptbase.dll"}, u"cryptbase.dll"},
      {"before 6.0 every name counts", 0x502, true, AllOfFirstList(), {u"dwmapi.dll"}, u"dwmapi.dll"},
      {"the first name in list order wins", 0x501, true, {}, {u"cryptbase.dll", u"sfc_os.dll"}, u"sfc_os.dll"},
      {"the second list is skipped when the search is limited", 0xA00, true, AllOfFirstList(), {u"cabinet.dll"},
       std::nullopt},
      {"the second list counts when it is not", 0xA00, false, AllOfFirstList(), {u"cabinet.dll"}, u"cabinet.dll"},
      {"the second list in its order", 0x501, false, {}, {u"peerdist.dll", u"usp10.dll"}, u"usp10.dll"},
      {"the first list before the second", 0x501, false, {}, {u"lpk.dll", u"cryptbase.dll"}, u"cryptbase.dll"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh probe, because the sets and logs of the previous one would otherwise
    // carry over.
    FakeProbe probe;
    probe.inSystem = c.inSystem;
    probe.beside = c.beside;
    EXPECT_EQ(FindPlantedLibrary(c.version, c.limited, probe), c.planted) << c.label;
  }
}

TEST(PlantedLibraries, OldSystemsLoadNothing) {
  FakeProbe probe;
  probe.inSystem = AllOfFirstList();
  EXPECT_EQ(FindPlantedLibrary(0x501, true, probe), std::nullopt);
  EXPECT_TRUE(probe.loaded.empty());
  // All eight names of the first list are looked for beside the module. Although the probe has
  // each of them in the system folder, that does not excuse them here, since no load is tried.
  EXPECT_EQ(probe.looked.size(), 8u);
}

TEST(PlantedLibraries, Warning) {
  // The values fill the %s places in a fixed order: library, folder, program. A format may change
  // the words around them but not that order.
  EXPECT_EQ(PlantedLibraryWarning(u"Please remove %s from folder %s. It is unsecure to run %s until it is done.",
                                  u"version.dll", u"C:\\Downloads", u"setup.exe"),
            u"Please remove version.dll from folder C:\\Downloads. It is unsecure to run setup.exe until it is done.");
  EXPECT_EQ(PlantedLibraryWarning(kOldSystemPlantedWarning, u"lpk.dll", u"C:\\dl", u"x.exe"),
            u"Please remove lpk.dll from C:\\dl folder. It is unsecure to run x.exe until it is done.");
  // A format from outside that asks for more values than there are reads none of them.
  EXPECT_EQ(PlantedLibraryWarning(u"%s %s %s %s|", u"a", u"b", u"c"), u"a b c |");
}

}  // namespace
}  // namespace tobrix
