// html_convert.h - decides whether a script text is HTML, wraps it into the document the
// HTML view loads, encodes that document, and turns HTML back into plain text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// Texts end at their first zero unit or at the end of the view, whichever comes first.

// True when the text holds a "<" directly followed by "/" with a ">" 2 to 19 characters
// after the "<", i.e. a closing tag whose name is at most 17 characters long.
[[nodiscard]] bool LooksLikeHtml(std::u16string_view text) noexcept;

// The document for the HTML view: start, head and the text (without a leading "<html>"
// tag, in which case no document end is added); a text that does not look like HTML is
// passed, head included, through PlainTextToHtml. Empty when memory runs out.
[[nodiscard]] std::u16string BuildHtmlDocument(std::u16string_view text);

// The plain-text style followed by the text with blank lines as "<br>" and runs of spaces
// as "&nbsp;". Returns the input unchanged when memory runs out.
[[nodiscard]] std::u16string PlainTextToHtml(std::u16string text);

// A zero-filled block of 6 x size + 9 bytes: the UTF-8 byte-order mark, the document in
// UTF-8 (an unpaired surrogate becomes U+FFFD) and its terminator. Empty when the block
// cannot be allocated.
[[nodiscard]] std::vector<std::uint8_t> EncodeHtmlDocument(std::u16string_view document);

// The text for a plain text control: tags removed ("</p>" and "<br>" become line breaks,
// style blocks dropped), entities and line breaks of HTML text dropped or turned into
// spaces, runs of spaces collapsed. Never longer than the input; none when memory runs out.
[[nodiscard]] std::optional<std::u16string> HtmlToPlainText(std::u16string_view text);

}  // namespace tobrix
