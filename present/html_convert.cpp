// html_convert.cpp - the HTML test, the document builder, the plain-text-to-HTML pass,
// the UTF-8 stream encoding and the HTML-to-plain-text fallback.
#include "present/html_convert.h"

#include <algorithm>
#include <new>

namespace tobrix {
namespace {

// Turns script text into the bytes the HTML view loads, or into text for a plain control.
// BuildHtmlDocument wraps the text and sends it through PlainTextToHtml when LooksLikeHtml finds
// no closing tag; EncodeHtmlDocument then makes UTF-8 of the result. HtmlToPlainText goes the
// other way and uses the same test to decide whether line breaks and entities are markup. The
// functions share no state, and each reserves its worst case up front, so running out of memory
// shows at that one place and the loops need no further checks.
constexpr std::u16string_view kDocumentStart = u"<html>";
constexpr std::u16string_view kHead =
    u"<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
constexpr std::u16string_view kDocumentEnd = u"</html>";
constexpr std::u16string_view kPlainStyle = u"<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr std::u16string_view kLineBreak = u"<br>";
constexpr std::u16string_view kHardSpace = u"&nbsp;";

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

// A zero-terminated text ends at its first zero unit.
std::u16string_view UpToZero(std::u16string_view text) noexcept {
  // Embedded zeros would otherwise be carried into the document and end it early for a reader of
  // zero-terminated text.
  const std::size_t zero = text.find(u'\0');
  return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

char16_t LowerAscii(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// True when text at pos begins with tag (lower case), ignoring case.
bool StartsWithNoCase(std::u16string_view text, std::size_t pos, std::u16string_view tag) noexcept {
  // pos must not exceed text.size(), or the unsigned subtraction wraps round.
  if (text.size() - pos < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (LowerAscii(text[pos + i]) != tag[i]) return false;
  }
  return true;
}

// Position of the next occurrence of tag (lower case) at or after pos, ignoring case.
std::size_t FindNoCase(std::u16string_view text, std::size_t pos, std::u16string_view tag) noexcept {
  // The addition keeps the test valid when fewer units than the tag has are left; the loop then
  // does not run at all.
  for (; pos + tag.size() <= text.size(); ++pos) {
    if (StartsWithNoCase(text, pos, tag)) return pos;
  }
  return std::u16string_view::npos;
}

// The caller provides room for up to four bytes and passes no surrogates; out is moved past what
// was written.
void AppendUtf8(std::uint8_t*& out, char32_t c) noexcept {
  if (c < 0x80) {
    *out++ = static_cast<std::uint8_t>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool LooksLikeHtml(std::u16string_view text) noexcept {
  text = UpToZero(text);
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != u'<' || text[i + 1] != u'/') continue;
    // k = 2 already accepts "</>". A text whose only tags are like "<br>" has no closing tag and
    // counts as plain.
    for (std::size_t k = 2; k <= 19 && i + k < text.size(); ++k) {
      if (text[i + k] == u'>') return true;
    }
  }
  return false;
}

std::u16string PlainTextToHtml(std::u16string text) {
  const std::u16string_view in = UpToZero(text);
  std::u16string out;
  try {
    // The longest growth is one space becoming the six units of "&nbsp;"; the 256 spare units
    // cover the style block.
    out.reserve(in.size() * 6 + 256);
  } catch (const std::bad_alloc&) {
    return text;
  }
  out.append(kPlainStyle);
  std::size_t i = 0;
  while (i < in.size()) {
    const char16_t c = in[i];
    // Needs two CR LF pairs in a row; a single pair is copied as it is and shows as a space in
    // HTML.
    if (c == kCR && i + 3 < in.size() && in[i + 1] == kLF && in[i + 2] == kCR && in[i + 3] == kLF) {
      std::size_t pairs = 0;
      while (i + 1 < in.size() && in[i] == kCR && in[i + 1] == kLF) {
        ++pairs;
        i += 2;
      }
      // One break fewer than there are pairs: "a", three pairs, "b" gives "a<br><br>b".
      for (std::size_t n = 1; n < pairs; ++n) out.append(kLineBreak);
      continue;
    }
    // The first space of a run stays ordinary and the rest become hard: three spaces give "
    // &nbsp;&nbsp;".
    if (c == u' ' && i > 0 && in[i - 1] == u' ') {
      out.append(kHardSpace);
    } else {
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

std::u16string BuildHtmlDocument(std::u16string_view text) {
  text = UpToZero(text);
  // Tested before wrapping, because the "</head>" of the added head would make any text look like
  // HTML.
  const bool html = LooksLikeHtml(text);
  std::u16string doc;
  try {
    doc.reserve(text.size() + 256);
    doc.append(kDocumentStart);
    doc.append(kHead);
    std::size_t start = 0;
    while (start < text.size() && text[start] == u' ') ++start;
    // Only spaces are skipped before the tag. When it is found, the spaces and the tag are
    // dropped, as kDocumentStart has already supplied one.
    if (StartsWithNoCase(text, start, u"<html>")) {
      doc.append(text.substr(start + 6));
    } else {
      doc.append(text);
      doc.append(kDocumentEnd);
    }
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (!html) doc = PlainTextToHtml(std::move(doc));
  return doc;
}

std::vector<std::uint8_t> EncodeHtmlDocument(std::u16string_view document) {
  document = UpToZero(document);
  std::vector<std::uint8_t> block;
  try {
    // A unit needs at most three bytes and a surrogate pair four for its two units, so with the
    // three mark bytes at least 3 x size + 6 zero bytes remain. "A" gives 15 bytes: the mark, 0x41
    // and eleven zeros.
    block.assign(document.size() * 6 + 9, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::uint8_t* out = block.data();
  *out++ = 0xEF;
  *out++ = 0xBB;
  *out++ = 0xBF;
  for (std::size_t i = 0; i < document.size(); ++i) {
    char32_t c = document[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < document.size() && document[i + 1] >= 0xDC00 &&
        document[i + 1] <= 0xDFFF) {
      // Joins a pair: 0xD83D 0xDE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600, and the low half
      // is skipped.
      c = 0x10000 + ((c - 0xD800) << 10) + (document[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  // The terminator and the rest of the block are already zero.
  return block;
}

std::optional<std::u16string> HtmlToPlainText(std::u16string_view text) {
  text = UpToZero(text);
  const bool html = LooksLikeHtml(text);
  std::u16string out;
  try {
    // Enough for the whole pass: the longest replacement, four units for "</p>", is as long as the
    // tag itself.
    out.reserve(text.size());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  auto endsWithSpace = [&out] { return !out.empty() && out.back() == u' '; };
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'<') {
      if (StartsWithNoCase(text, i, u"</p>")) {
        out.append(u"\r\n\r\n");
      } else if (StartsWithNoCase(text, i, u"<br>")) {
        out.append(u"\r\n");
      }
      // A style block goes with its contents, which would otherwise appear as text; without an end
      // tag the rest of the text is dropped.
      if (StartsWithNoCase(text, i, u"<style>")) {
        const std::size_t end = FindNoCase(text, i + 7, u"</style>");
        i = end == std::u16string_view::npos ? text.size() : end + 8;
      } else {
        const std::size_t end = text.find(u'>', i + 1);
        i = end == std::u16string_view::npos ? text.size() : end + 1;
      }
      continue;
    }
    if (html && (c == kCR || c == kLF)) {
      // CR LF yields one space, since the LF finds the space that the CR left.
      if (!endsWithSpace()) out.push_back(u' ');
      ++i;
      continue;
    }
    if (html && c == u'&') {
      // The semicolon must come within 19 units after the "&"; otherwise the "&" is kept as text.
      // A found entity vanishes without a substitute, so "a&nbsp;b" gives "ab".
      const std::size_t limit = std::min(text.size(), i + 20);
      std::size_t semi = i + 1;
      while (semi < limit && text[semi] != u';') ++semi;
      if (semi < limit) {
        i = semi + 1;
        continue;
      }
    }
    if (c == u' ' && endsWithSpace()) {
      ++i;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace tobrix
