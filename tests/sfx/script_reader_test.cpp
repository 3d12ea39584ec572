// Reading the script: lines with names and values, the 4,096-character cut, comma fields
// with quotes, and blocks with and without their braces.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sfx/environment.h"
#include "sfx/script.h"

namespace tobrix {
namespace {

struct Line {
  std::u16string name;
  std::u16string value;
  bool hasEquals;
  bool truncated;
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(std::u16string_view script, bool split = true, const Environment* environment = nullptr,
                        std::size_t limit = kScriptLineLimit) {
  std::vector<Line> lines;
  ScriptLine line;
  std::optional<std::size_t> pos = 0;
  while ((pos = ReadScriptLine(script, pos, line, split, environment, limit))) {
    lines.push_back({line.name, line.value, line.hasEquals, line.truncated});
  }
  return lines;
}

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(ScriptLines, NamesValuesAndLineEnds) {
  struct Case {
    std::u16string_view script;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {u"", {}},
      {u"Path=C:\\x", {{u"Path", u"C:\\x", true, false}}},
      {u"a=1\r\nb=2\nc=3\r", {{u"a", u"1", true, false}, {u"b", u"2", true, false}, {u"c", u"3", true, false}}},
      {u"\r\n\r\n;comment", {{u"", u"", false, false}, {u"", u"", false, false}, {u";comment", u"", false, false}}},
      {u"Setup=a=b", {{u"Setup", u"a=b", true, false}}},  // later "=" belong to the value
      {u"Path = x", {{u"Path ", u" x", true, false}}},    // blanks stay on both sides
      {u"Silent", {{u"Silent", u"", false, false}}},
      {u"Silent=", {{u"Silent", u"", true, false}}},
      {u"a\rb", {{u"a", u"", false, false}, {u"b", u"", false, false}}},  // a lone CR takes nothing after it
      {std::u16string_view(u"a=1\0b=2", 7), {{u"a", u"1", true, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.script), c.lines) << Narrow(c.script);
}

TEST(ScriptLines, WithoutSplittingTheEqualsSignStays) {
  EXPECT_EQ(Lines(u"x=y\r\n", false), (std::vector<Line>{{u"x=y", u"", false, false}}));
}

TEST(ScriptLines, LongLinesAreCutAt4095AndContinueAsTheNextLine) {
  const std::u16string longName(5000, u'n');
  std::vector<Line> lines = Lines(longName + u"\r\nnext");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name, longName.substr(0, 4095));
  EXPECT_TRUE(lines[0].truncated);
  EXPECT_EQ(lines[1].name, longName.substr(4095));
  EXPECT_FALSE(lines[1].truncated);
  EXPECT_EQ(lines[2].name, u"next");

  // The "=" counts against the limit although it is not stored.
  const std::u16string value(4090, u'v');
  lines = Lines(u"Text=" + value + u"tail");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value, value);
  EXPECT_TRUE(lines[0].truncated);
  EXPECT_EQ(lines[1].name, u"tail");

  // Exactly 4095 characters: cut with nothing left, the line end then reads as an empty line.
  lines = Lines(std::u16string(4095, u'x') + u"\nA");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].truncated);
  EXPECT_EQ(lines[1], (Line{u"", u"", false, false}));
}

TEST(ScriptLines, ValuesAreExpandedAndCut) {
  MemoryEnvironment environment;
  environment.Set(u"TEMP", u"C:\\Temp");
  environment.Set(u"BIG", std::u16string(3000, u'b'));
  std::vector<Line> lines = Lines(u"Path=%TEMP%\\x\r\nPath=%temp%|%NONE%|50%\r\nText=%BIG%%BIG%", true, &environment);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].value, u"C:\\Temp\\x");
  EXPECT_EQ(lines[1].value, u"C:\\Temp|%NONE%|50%");
  EXPECT_EQ(lines[2].value, std::u16string(4095, u'b'));
  // A block line is never expanded.
  EXPECT_EQ(Lines(u"%TEMP%", false, &environment)[0].name, u"%TEMP%");
}

std::vector<std::u16string> Fields(std::u16string_view text, std::size_t limit = kScriptFieldLimit) {
  std::vector<std::u16string> fields;
  std::u16string field;
  std::optional<std::size_t> pos = 0;
  while ((pos = SplitScriptField(text, pos, field, limit))) fields.push_back(field);
  return fields;
}

TEST(ScriptFields, CommasQuotesAndBlanks) {
  struct Case {
    std::u16string_view text;
    std::vector<std::u16string> fields;
  };
  const Case cases[] = {
      {u"", {}},
      {u"a, b", {u"a", u"b"}},
      {u"a ,  b ", {u"a ", u"b "}},  // blanks after a comma go, blanks before it stay
      {u" a", {u" a"}},
      {u"a,", {u"a"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"D, app.exe, , My App, App", {u"D", u"app.exe", u"", u"My App", u"App"}},
      {u"\"x, y\",z", {u"x, y", u"z"}},
      {u"pre\"x,y\"post,z", {u"prex,ypost", u"z"}},
      {u"\"\",b", {u"", u"b"}},
      {u"a,\"\"", {u"a", u""}},
      {u"\"\"x,b", {u"\"x", u"b"}},       // two quotes not followed by a comma give one quote
      {u"a\"\"b", {u"a\"b"}},
      {u"\"a\"\"b,c\"", {u"a\"b,c"}},     // ... also inside a quoted run
      {u"5\" disk, b", {u"5\" disk", u"b"}},  // a quote with no later quote is a character
      {u"\"open, b", {u"\"open", u"b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Fields(c.text), c.fields) << Narrow(c.text);
}

TEST(ScriptFields, EndOfTextThenNone) {
  std::u16string field;
  const std::optional<std::size_t> end = SplitScriptField(u"a,b", 2, field);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 3u);
  EXPECT_FALSE(SplitScriptField(u"a,b", *end, field));
  EXPECT_EQ(field, u"");
  EXPECT_FALSE(SplitScriptField(u"a,b", std::nullopt, field));
}

TEST(ScriptFields, LongFieldContinuesAsTheNextField) {
  EXPECT_EQ(Fields(u"abcdef,g", 4), (std::vector<std::u16string>{u"abc", u"def", u"g"}));
  const std::u16string big(5000, u'q');
  const std::vector<std::u16string> fields = Fields(big);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].size(), 4095u);
  EXPECT_EQ(fields[1].size(), 905u);
}

TEST(ScriptFields, SixFieldsWithEmptyOnesBeyondTheText) {
  const auto fields = SplitScriptFields(u"P, app.exe -x, Tools");
  EXPECT_EQ(fields[0], u"P");
  EXPECT_EQ(fields[1], u"app.exe -x");
  EXPECT_EQ(fields[2], u"Tools");
  for (std::size_t i = 3; i < fields.size(); ++i) EXPECT_EQ(fields[i], u"");
}

struct BlockResult {
  std::u16string text;
  std::optional<std::u16string> rest;  // the first line after the block
};

BlockResult Block(std::u16string_view script) {
  std::optional<std::size_t> pos = 0;
  BlockResult result;
  result.text = ReadScriptBlock(script, pos);
  ScriptLine line;
  if (ReadScriptLine(script, pos, line, false, nullptr)) result.rest = line.name;
  return result;
}

TEST(ScriptBlocks, BracesTerminatorsAndBlanks) {
  struct Case {
    std::u16string_view script;
    std::u16string text;
    std::optional<std::u16string> rest;
  };
  const Case cases[] = {
      {u"{\r\nline one\r\nline two\r\n}\r\nSilent=1", u"line one\r\nline two\r\n", u"Silent=1"},
      {u"{\r\n{\r\nx\r\n}", u"x\r\n", std::nullopt},
      {u"a\r\n{b\r\n}", u"a\r\n{b\r\n", std::nullopt},  // "{" is skipped only before any text
      {u"no braces\r\nat all", u"no braces\r\nat all\r\n", std::nullopt},
      {u"x  \r\n  y \r\n} trailing text\r\nnext", u"x\r\n  y\r\n", u"next"},
      {u"a=b\r\n}", u"a=b\r\n", std::nullopt},
      {u"}\r\nafter", u"", u"after"},
      {u"", u"", std::nullopt},
      {u"{\r\n\r\n}", u"\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const BlockResult result = Block(c.script);
    EXPECT_EQ(result.text, c.text) << Narrow(c.script);
    EXPECT_EQ(result.rest, c.rest) << Narrow(c.script);
  }
}

TEST(ScriptBlocks, CutLinesJoinWithoutBreakAndTheSizeLimitEndsTheBlock) {
  const std::u16string longLine(5000, u'L');
  EXPECT_EQ(Block(longLine + u" \r\n}").text, longLine + u"\r\n");

  // 64 lines of 4,094 characters fit (262,144 with their line ends would not): the
  // line that would pass 262,139 characters ends the block and is dropped.
  std::u16string script;
  const std::u16string line(4094, u'x');
  for (int i = 0; i < 64; ++i) script += line + u"\r\n";
  script += u"after\r\n";
  const BlockResult result = Block(script);
  EXPECT_EQ(result.text.size(), 63u * 4096u);
  EXPECT_EQ(result.rest, u"after");  // the 64th line was consumed
}

}  // namespace
}  // namespace tobrix
