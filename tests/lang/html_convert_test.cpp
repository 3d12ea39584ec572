// html_convert_test.cpp - script texts become the right HTML document, stream and plain text.
#include "present/html_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace tobrix {
namespace {

const std::u16string kStyle = u"<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::u16string kHead =
    u"<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

TEST(LooksLikeHtml, ClosingTagWithinNineteenCharacters) {
  struct Case {
    std::u16string text;
    bool html;
  } cases[] = {
      {u"a </b> b", true},
      {u"<b>bold</b>", true},
      {u"only <b>opening</b", false},
      {u"<b>only opening", false},
      {u"</>", true},                                  // ">" two characters after "<"
      {u"</" + std::u16string(17, u'x') + u">", true},  // 17-character name
      {u"</" + std::u16string(18, u'x') + u">", false}, // 18-character name
      {u"</", false},
      {u"", false},
      {std::u16string(u"x\0</b>", 6), false},           // the text ends at its zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksLikeHtml(c.text), c.html) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(PlainTextToHtml, BlankLinesAndSpaceRuns) {
  struct Case {
    std::u16string in, body;
  } cases[] = {
      {u"Line one\r\n\r\nLine two", u"Line one<br>Line two"},
      {u"a\r\n\r\n\r\nb", u"a<br><br>b"},
      {u"a\r\nb", u"a\r\nb"},
      {u"a  b", u"a &nbsp;b"},
      {u"a   b", u"a &nbsp;&nbsp;b"},
      {u"<x> & y", u"<x> & y"},
      {u"a\r\n\r\n", u"a<br>"},
      {u"\r\r\n\n", u"\r\r\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainTextToHtml(c.in), kStyle + c.body);
  }
}

TEST(BuildHtmlDocument, PlainTextGetsStyleAndConversion) {
  EXPECT_EQ(BuildHtmlDocument(u"Line one\r\n\r\nLine two"),
            kStyle + u"<html>" + kHead + u"Line one<br>Line two</html>");
  // <b> alone does not make HTML: the style still comes in front.
  EXPECT_EQ(BuildHtmlDocument(u"<b>x</b"), kStyle + u"<html>" + kHead + u"<b>x</b</html>");
}

TEST(BuildHtmlDocument, HtmlTextIsInsertedAsIs) {
  EXPECT_EQ(BuildHtmlDocument(u"a  <i>b</i>\r\n\r\n"), u"<html>" + kHead + u"a  <i>b</i>\r\n\r\n</html>");
  // A text that opens its own document loses that tag and gets no document end.
  EXPECT_EQ(BuildHtmlDocument(u"   <HTML><body>x</body></html>"), u"<html>" + kHead + u"<body>x</body></html>");
  // Leading spaces stay when the text does not begin with the tag.
  EXPECT_EQ(BuildHtmlDocument(u"  <p>x</p>"), u"<html>" + kHead + u"  <p>x</p></html>");
}

TEST(EncodeHtmlDocument, BomUtf8TerminatorAndZeroFill) {
  const std::u16string doc = u"a\u00e9\u20ac\U0001F600";
  const std::vector<std::uint8_t> block = EncodeHtmlDocument(doc);
  ASSERT_EQ(block.size(), doc.size() * 6 + 9);
  const std::vector<std::uint8_t> head = {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + head.size()), head);
  for (std::size_t i = head.size(); i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;

  const std::u16string lone = {u'x', char16_t(0xD800), u'y', char16_t(0xDC00)};
  const std::vector<std::uint8_t> b2 = EncodeHtmlDocument(lone);
  const std::vector<std::uint8_t> want = {0xEF, 0xBB, 0xBF, 'x', 0xEF, 0xBF, 0xBD, 'y', 0xEF, 0xBF, 0xBD, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(b2.begin(), b2.begin() + want.size()), want);
  EXPECT_EQ(EncodeHtmlDocument(u"").size(), 9u);
}

TEST(HtmlToPlainText, TagsEntitiesAndBlanks) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"a<br>b", u"a\r\nb"},
      {u"x</p>y", u"x\r\n\r\ny"},
      {u"x</P>y<BR>z", u"x\r\n\r\ny\r\nz"},
      {u"<style>p{}</style>z", u"z"},
      {u"<STYLE>p{}</Style>z</b>", u"z"},
      {u"<style>never closed", u""},
      {u"a <b>bold</b> a&amp;b", u"a bold ab"},
      {u"a&b c</b>", u"a&b c"},
      {u"a&x;y;z</b>", u"ay;z"},
      {u"a&" + std::u16string(18, u'x') + u";</b>", u"a"},   // ";" 19 characters on
      {u"a&" + std::u16string(19, u'x') + u";</b>", u"a&" + std::u16string(19, u'x') + u";"},
      {u"one\r\ntwo\r\n\r\nthree</b>", u"one two three"},
      {u"one\r\ntwo", u"one\r\ntwo"},          // plain text keeps its line breaks
      {u"a&amp;b", u"a&amp;b"},                // plain text keeps entities
      {u"a   b", u"a b"},                      // spaces collapse in plain text too
      {u"less < than", u"less "},              // an unclosed tag runs to the end
      {u"", u""},
  };
  for (const Case& c : cases) {
    const auto out = HtmlToPlainText(c.in);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.out) << std::string(c.in.begin(), c.in.end());
    EXPECT_LE(out->size(), c.in.size());
  }
}

}  // namespace
}  // namespace tobrix
