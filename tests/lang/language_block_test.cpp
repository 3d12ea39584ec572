// language_block_test.cpp - the block is found where it may start and nowhere else, and its
// lines become exactly the entries, sections and direction they spell.
#include "lang/language_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip_fixture.h"

namespace tobrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kMarker = "***messages***";

Bytes Ansi(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return b;
}

// A module image of the given size (filler bytes without any marker character) with the
// payload written at offset.
Bytes Image(std::size_t size, std::size_t offset, const Bytes& payload) {
  Bytes image(std::max(size, offset + payload.size()), 'x');
  std::copy(payload.begin(), payload.end(), image.begin() + offset);
  return image;
}

LanguageText Load(const Bytes& image, bool* loaded = nullptr) {
  LanguageText store;
  MemoryBlockSource source(image);
  const bool ok = LoadLanguageBlockFrom(store, source);
  if (loaded != nullptr) *loaded = ok;
  return store;
}

std::u16string Text(const LanguageText& store, const std::string& key) {
  const std::u16string* t = store.FindText(key);
  return t == nullptr ? u"<none>" : *t;
}

LanguageText Parse(const std::u16string& body) {
  LanguageText store;
  ParseLanguageBlock(store, u"***messages***\r\n" + body);
  return store;
}

TEST(FindLanguageBlock, MarkersAtEveryOffsetUpToTheLimit) {
  const Bytes ansi = Ansi(kMarker + "\r\nIDS_DONE Fertig\r\n");
  const Bytes wide = Utf16(u"***messages***\r\nIDS_DONE Fertig\r\n");
  const std::size_t step = kBlockPieceStep;
  const std::size_t pieceEnd = 8192;  // the end of piece 0 as the search reads it
  struct Case {
    const char* what;
    std::size_t offset;
    bool found;
  } cases[] = {
      {"start of file", 0, true},
      {"odd offset", 1, true},
      {"straddling pieces 0 and 1", pieceEnd - 20, true},
      {"straddling pieces 41 and 42", 41 * step + pieceEnd - 20, true},
      {"first byte of a step", 7 * step, true},
      {"last byte of a step", 8 * step - 1, true},
      {"latest start", kBlockLatestStart, true},
      {"one byte too late", kBlockLatestStart + 1, false},
      {"well past the limit", kBlockLatestStart + 5000, false},
  };
  for (const Case& c : cases) {
    for (BlockKind kind : {BlockKind::kAnsi, BlockKind::kUtf16}) {
      const Bytes& payload = kind == BlockKind::kAnsi ? ansi : wide;
      const Bytes image = Image(kBlockLatestStart + 10000, c.offset, payload);
      MemoryBlockSource source(image);
      const BlockLocation at = FindLanguageBlock(source);
      SCOPED_TRACE(c.what);
      if (c.found) {
        EXPECT_EQ(at.kind, kind);
        EXPECT_EQ(at.offset, c.offset);
        EXPECT_EQ(Text(Load(image), "s:IDS_DONE"), u"Fertig");
      } else {
        EXPECT_EQ(at.kind, BlockKind::kNone);
        EXPECT_TRUE(Load(image).empty());
      }
      EXPECT_LE(source.readCount(), kBlockPieceCount);
    }
  }
}

TEST(FindLanguageBlock, SignatureAndTruncatedMarkers) {
  const Bytes signature = {'Q', 'a', 'l', '!', 0x1A, 0x07};
  const Bytes block = Ansi(kMarker + "\r\nIDS_DONE Fertig\r\n");
  Bytes both = signature;
  both.insert(both.end(), block.begin(), block.end());
  // The signature first: nothing is loaded, even with a block right behind it.
  const Bytes sigFirst = Image(5000, 3000, both);
  MemoryBlockSource sigSource(sigFirst);
  EXPECT_EQ(FindLanguageBlock(sigSource).kind, BlockKind::kNone);
  EXPECT_TRUE(Load(sigFirst).empty());
  // The block first: found; the signature behind it does not matter.
  Bytes blockThenSig = block;
  blockThenSig.insert(blockThenSig.end(), signature.begin(), signature.end());
  EXPECT_EQ(Text(Load(Image(5000, 3000, blockThenSig)), "s:IDS_DONE"), u"Fertig");
  // A five-byte start of the signature is not the signature.
  Bytes partial(signature.begin(), signature.begin() + 5);
  partial.push_back('x');
  partial.insert(partial.end(), block.begin(), block.end());
  EXPECT_EQ(Text(Load(Image(5000, 100, partial)), "s:IDS_DONE"), u"Fertig");

  // Markers cut by the end of the file do not match; the 13 compared characters suffice.
  struct Case {
    Bytes tail;
    BlockKind kind;
  } cases[] = {
      {Ansi("***messages*"), BlockKind::kNone},
      {Ansi("***messages**"), BlockKind::kAnsi},
      {Utf16(u"***messages*"), BlockKind::kNone},
      {Utf16(u"***messages**"), BlockKind::kUtf16},
      {Ansi("**messages***"), BlockKind::kNone},
      {Ansi("***Messages***"), BlockKind::kNone},
  };
  for (const Case& c : cases) {
    const Bytes image = Image(0, 9000, c.tail);
    MemoryBlockSource source(image);
    EXPECT_EQ(FindLanguageBlock(source).kind, c.kind) << std::string(c.tail.begin(), c.tail.end());
  }
  MemoryBlockSource empty({});
  EXPECT_EQ(FindLanguageBlock(empty).kind, BlockKind::kNone);
}

TEST(LoadLanguageBlock, AnsiBlockEndsAtTheArchivesFirstZeroByte) {
  Bytes image = Image(4000, 4000, Ansi(kMarker + "\r\nIDS_DONE Fertig\r\nIDS_ERROR Fehler\r\n"));
  image.insert(image.end(), std::begin(kZipFixture), std::end(kZipFixture));
  bool loaded = false;
  const LanguageText store = Load(image, &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(store.entries().size(), 2u);
  EXPECT_EQ(Text(store, "s:IDS_DONE"), u"Fertig");
  EXPECT_EQ(Text(store, "s:IDS_ERROR"), u"Fehler");
  EXPECT_EQ(Text(store, "s:IDS_BYTES"), u"<none>");
}

TEST(LoadLanguageBlock, Utf16BlockKeepsNonLatinText) {
  const std::u16string body = u"***messages***\r\n:DIRECTION RTL\r\nIDS_DONE \u05E1\u05D2\u05D5\u05E8\r\n";
  bool loaded = false;
  const LanguageText store = Load(Image(0, 777, Utf16(body)), &loaded);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Text(store, "s:IDS_DONE"), u"\u05E1\u05D2\u05D5\u05E8");
  EXPECT_TRUE(store.IsRightToLeft());

}

TEST(LoadLanguageBlock, TextEndsAtOneMebiUnitInBothEncodings) {
  // A key behind the first 1,048,576 units (2 MB of UTF-16) is never seen; one inside is.
  std::u16string big = u"***messages***\r\nIDS_DONE first\r\n";
  big.resize(kBlockTextLimit - 20, u';');
  big += u"\r\nIDS_A a\r\n";       // ends 10 units before the limit
  big += u"IDS_ERROR late\r\n";  // cut after its key name: no delimiter, no entry
  for (BlockKind kind : {BlockKind::kAnsi, BlockKind::kUtf16}) {
    const LanguageText cut = Load(kind == BlockKind::kAnsi ? Ansi(std::string(big.begin(), big.end())) : Utf16(big));
    EXPECT_EQ(Text(cut, "s:IDS_DONE"), u"first");
    EXPECT_EQ(Text(cut, "s:IDS_A"), u"a");
    EXPECT_EQ(Text(cut, "s:IDS_ERROR"), u"<none>");
  }
}

TEST(ParseLanguageBlock, ValuesQuotesAndEscapes) {
  struct Case {
    std::u16string line;
    std::string key;
    std::u16string text;
  } cases[] = {
      {u"IDS_DONE \"Close\"", "s:IDS_DONE", u"Close"},
      {u"IDS_DONE \"Close\"   \t", "s:IDS_DONE", u"Close"},
      {u"IDS_DONE \"Close  \"", "s:IDS_DONE", u"Close  "},
      {u"IDS_DONE say \"hi\" now", "s:IDS_DONE", u"say \"hi\" now"},
      {u"IDS_DONE \"Close\" ; remark", "s:IDS_DONE", u"Close\" ; remark"},
      {u"IDS_DONE, \"Close\"", "s:IDS_DONE", u"Close"},
      {u"IDS_DONE\t\t  Close", "s:IDS_DONE", u"Close"},
      {u"IDS_DONE ", "s:IDS_DONE", u""},
      {u"IDS_DONE \"\"", "s:IDS_DONE", u""},
      {u"IDS_DONE \"", "s:IDS_DONE", u""},
      {u"IDS_X \"The file \\\"%s\\\" is\\tbad\\n\\rnow\\\\\"", "s:IDS_X", u"The file \"%s\" is\tbad\n\rnow\\"},
      {u"IDS_X a\\xb\\", "s:IDS_X", u"a\\xb\\"},
      {u"IDS_X \\", "s:IDS_X", u"\\"},
      {u"lower,case", "s:lower", u"case"},
      {u"IDS_NOSUCH kept", "s:IDS_NOSUCH", u"kept"},
  };
  for (const Case& c : cases) {
    const LanguageText store = Parse(c.line + u"\r\n");
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries()[0].key, c.key);
    EXPECT_EQ(store.entries()[0].text, c.text);
    // The same line at the end of the text, without a line break, gives the same entry.
    EXPECT_EQ(Text(Parse(c.line), c.key), c.text);
  }
}

TEST(ParseLanguageBlock, LinesThatAreNotKeyLines) {
  const std::u16string lines[] = {
      u"; IDS_DONE comment",
      u" IDS_DONE leading blank",
      u"\tIDS_DONE leading tab",
      u"1IDS_DONE digit",
      u"\"IDS_DONE quote",
      u"IDS_DONE",  // no delimiter: not a key line
      u"IDS_" + std::u16string(95, u'D') + u" value",  // delimiter beyond the first 99 characters
      u"",
  };
  for (const std::u16string& line : lines) {
    EXPECT_TRUE(Parse(line + u"\r\nIDS_ERROR e").entries().size() == 1) << std::string(line.begin(), line.end());
  }
  // The marker line is never a key line, whatever follows the marker on it.
  LanguageText store;
  ParseLanguageBlock(store, u"IDS_DONE marker line\nIDS_ERROR e");
  EXPECT_EQ(store.entries().size(), 1u);
  // A key of 98 characters still has its delimiter within the first 99.
  EXPECT_EQ(Parse(std::u16string(98, u'K') + u" v").entries().size(), 1u);
}

TEST(ParseLanguageBlock, SectionsPrefixesAndDirection) {
  const LanguageText store = Parse(
      u"IDS_FIRST before any section\r\n"
      u":DIALOG STARTDLG trailing words\r\n"
      u"SIZE \"120*100\"\r\n"
      u"CAPTION \"Installer\"\r\n"
      u":MENU\tMAIN\r\n"
      u"IDM_OPEN Open\r\n"
      u":STRINGSX\r\n"
      u"IDS_IN_MENU still menu\r\n"
      u":dialog LOWER\r\n"
      u"IDS_STILL still menu\r\n"
      u":STRINGS\r\n"
      u"IDS_DONE Close\n"
      u":DIRECTION RTL\r"
      u"IDS_AFTER after\r\n");
  const std::pair<std::string, std::u16string> expected[] = {
      {"s:IDS_FIRST", u"before any section"},
      {"$STARTDLG:SIZE", u"120*100"},
      {"$STARTDLG:CAPTION", u"Installer"},
      {"@MAIN:IDM_OPEN", u"Open"},
      {"@MAIN:IDS_IN_MENU", u"still menu"},
      {"@MAIN:IDS_STILL", u"still menu"},
      {"s:IDS_DONE", u"Close"},
      {"s:IDS_AFTER", u"after"},
  };
  ASSERT_EQ(store.entries().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(store.entries()[i].key, expected[i].first);
    EXPECT_EQ(store.entries()[i].text, expected[i].second);
  }
  EXPECT_TRUE(store.IsRightToLeft());

  struct Dir {
    std::u16string body;
    bool rtl;
  } dirs[] = {
      {u":DIRECTION RTL", true},
      {u":DIRECTION  \tRTL\r\n", true},
      {u":DIRECTION RTL\r\n:DIRECTION LTR\r\n", false},
      {u":DIRECTION rtl", false},
      {u":DIRECTION RTLX", false},
      {u":DIRECTIONRTL", false},
      {u"", false},
  };
  for (const Dir& d : dirs) {
    LanguageText s = Parse(d.body);
    EXPECT_EQ(s.IsRightToLeft(), d.rtl) << std::string(d.body.begin(), d.body.end());
    // A dialog resource named "RTL" sets the flag again after the parse.
    EXPECT_TRUE(ApplyModuleDirection(s, true));
  }
}

TEST(ParseLanguageBlock, LimitsOfKeysValuesAndWords) {
  // A long key is stored cut to 49 bytes (prefix included).
  const std::u16string longKey = std::u16string(1, u'K').append(80, u'k');
  LanguageText store = Parse(longKey + u" v");
  ASSERT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(store.entries()[0].key, "s:" + std::string(longKey.begin(), longKey.begin() + 47));

  // A value keeps its first 65,536 units; the rest of the line is dropped, escapes too.
  const std::u16string longValue(kBlockValueLimit + 10, u'v');
  store = Parse(u"IDS_DONE " + longValue + u"\\n\\\"\r\nIDS_ERROR e");
  EXPECT_EQ(Text(store, "s:IDS_DONE"), std::u16string(kBlockValueLimit, u'v'));
  EXPECT_EQ(Text(store, "s:IDS_ERROR"), u"e");

  // An over-long dialog name still makes one section; its keys are cut to 49 bytes.
  store = Parse(u":DIALOG " + std::u16string(120, u'N') + u"\r\nCAPTION c");
  ASSERT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(store.entries()[0].key, std::string(1, '$').append(48, 'N'));

  // A zero unit ends the text.
  store = Parse(std::u16string(u"IDS_DONE a\0b\r\nIDS_ERROR e", 25));
  EXPECT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(Text(store, "s:IDS_DONE"), u"a");
}

TEST(LanguageText, LookupsByKeyInByteOrder) {
  const LanguageText store = Parse(
      u"IDS_B b\r\nIDS_A a\r\nIDS_a lower\r\nIDS_E \r\n:DIALOG D\r\nIDOK ok\r\n");
  char16_t buffer[4];
  EXPECT_TRUE(store.FindLanguageText("s:IDS_A", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"a");
  EXPECT_TRUE(store.FindLanguageText("s:IDS_a", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"low");  // cut to capacity - 1
  EXPECT_TRUE(store.FindLanguageText("s:IDS_E", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"");  // an empty text is found
  EXPECT_TRUE(store.FindLanguageText("$D:IDOK", buffer, 4));
  EXPECT_FALSE(store.FindLanguageText("s:IDS_C", buffer, 4));
  EXPECT_FALSE(store.FindLanguageText("s:IDS_", buffer, 4));
  EXPECT_FALSE(store.FindLanguageText("s:IDS_AA", buffer, 4));
  EXPECT_FALSE(LanguageText().FindLanguageText("s:IDS_A", buffer, 4));
  // Keys with bytes above 0x7F sort after ASCII ones and are still found.
  LanguageText high;
  ParseLanguageBlock(high, u"m\r\nK\u00e9y v\r\nKey w\r\n");
  EXPECT_EQ(Text(high, "s:K\xe9y"), u"v");
  EXPECT_EQ(Text(high, "s:Key"), u"w");
}

TEST(LanguageBlockFileName, BareNamesComeFromTheModuleFolder) {
  EXPECT_EQ(LanguageBlockFileName(u"lang.txt", u"C:\\Apps\\setup.exe"), u"C:\\Apps\\lang.txt");
  EXPECT_EQ(LanguageBlockFileName(u"D:\\x\\setup.exe", u"C:\\Apps\\setup.exe"), u"D:\\x\\setup.exe");
  EXPECT_EQ(LanguageBlockFileName(u"sub\\l.txt", u"C:\\Apps\\setup.exe"), u"sub\\l.txt");
}

}  // namespace
}  // namespace tobrix
