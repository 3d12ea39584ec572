// text_convert.cpp - UTF-8 in both directions, the validity and ASCII tests, and the
// code page conversions around the platform's converter.
#include "support/text_convert.h"

#include <string>

#include "support/path_utils.h"
#include "support/strings_lists.h"

namespace tobrix {
namespace {

// The code pages SetCodePages asked for; 0 is the system's own.
struct CodePageChoice {
  unsigned ansi = 0;
  unsigned oem = 0;
};
// Read again at each conversion, so a call of SetCodePages takes effect from the next one.
CodePageChoice g_codePages;

// These replace a null source, so the loops and the platform converter get a terminated string.
const char kEmpty8[1] = {0};
const char16_t kEmpty16[1] = {0};

// Only the last place is written: a shorter result keeps its own terminator, and one that filled
// the buffer loses its last character.
void TerminateAtEnd(char16_t* out, std::size_t capacity) noexcept {
  if (out != nullptr && capacity != 0) out[capacity - 1] = 0;
}

// Decodes one UTF-8 character at s. Returns the number of bytes used, or 0 for a bad
// lead byte or a missing continuation byte.
std::size_t DecodeOne(const unsigned char* s, std::uint32_t& codePoint) noexcept {
  const unsigned char b = s[0];
  std::size_t follow;
  if (b < 0x80) {
    codePoint = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    codePoint = b & 0x1F;
    follow = 1;
  } else if ((b & 0xF0) == 0xE0) {
    codePoint = b & 0x0F;
    follow = 2;
  } else if ((b & 0xF8) == 0xF0) {
    // Three payload bits and three continuation bytes can reach 0x1FFFFF, so callers must test for
    // values above 0x10FFFF themselves.
    codePoint = b & 0x07;
    follow = 3;
  } else {
    // A continuation byte in lead position, or a byte from 0xF8 up.
    return 0;
  }
  for (std::size_t i = 1; i <= follow; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    // E2 82 AC: the lead gives 0x2, then 0x82, then 0x20AC.
    codePoint = (codePoint << 6) | (s[i] & 0x3F);
  }
  return follow + 1;
}

// Bytes of code point c in UTF-8 (1 to 4) written to out.
std::size_t EncodeOne(std::uint32_t c, char* out) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    // 0xE9 splits into 3 and 0x29, giving the bytes C3 A9.
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The next code point of UTF-16 text at s (a pair combined); advances s.
std::uint32_t NextCodePoint(const char16_t*& s) noexcept {
  const std::uint32_t u = *s++;
  // Looking at *s is within bounds after a high half at the very end, because the terminator is
  // there and fails the range test. The text must therefore be terminated.
  if (u >= 0xD800 && u <= 0xDBFF && *s >= 0xDC00 && *s <= 0xDFFF) {
    const std::uint32_t low = *s++;
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  }
  return u;
}

}  // namespace

void SetCodePages(unsigned ansiCodePage, unsigned oemCodePage) noexcept {
  g_codePages.ansi = ansiCodePage;
  g_codePages.oem = oemCodePage;
}

unsigned AnsiCodePage() noexcept { return detail::ResolveCodePage(g_codePages.ansi, false); }
unsigned OemCodePage() noexcept { return detail::ResolveCodePage(g_codePages.oem, true); }

bool AnsiToWide(const char* source, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return false;
  // Leaves an empty string if the converter fails without writing anything.
  out[0] = 0;
  const bool ok = detail::PlatformToWide(AnsiCodePage(), false, source != nullptr ? source : kEmpty8, out, capacity);
  TerminateAtEnd(out, capacity);
  return ok;
}

bool OemToWide(const char* source, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return false;
  out[0] = 0;
  const bool ok = detail::PlatformToWide(OemCodePage(), true, source != nullptr ? source : kEmpty8, out, capacity);
  TerminateAtEnd(out, capacity);
  return ok;
}

bool WideToAnsi(const char16_t* source, char* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return false;
  out[0] = 0;
  const bool ok =
      detail::PlatformFromWide(AnsiCodePage(), false, source != nullptr ? source : kEmpty16, out, capacity);
  out[capacity - 1] = 0;
  return ok;
}

void OemToAnsi(const char* source, char* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  source = source != nullptr ? source : kEmpty8;
  std::size_t length = 0;
  while (source[length] != 0) ++length;
  // The terminator is converted along with the text when it fits: "abc" gives 4 with capacity 10,
  // but 3 with capacity 3.
  const std::size_t count = length + 1 < capacity ? length + 1 : capacity;
  detail::PlatformOemToAnsi(OemCodePage(), AnsiCodePage(), source, out, count);
  // Matters when the source was cut: "abc" with capacity 3 ends as "ab".
  out[count - 1] = 0;
}

void DecodeEntryName(const char* name, char16_t* out, std::size_t capacity, int encoding) {
  if (out == nullptr || capacity == 0) return;
  if (encoding == kEncodingOem) {
    // OEM names go through the ANSI code page, as the system's OEM-to-ANSI call does.
    char local[kPathCapacity * 2 + 1];
    std::string large;
    char* scratch = local;
    // The stack buffer serves usual sizes. Larger ones go to the heap, and that allocation may
    // throw, which is why this function is not noexcept.
    if (capacity + 1 > sizeof local) {
      large.assign(capacity + 1, '\0');
      scratch = large.data();
    }
    OemToAnsi(name, scratch, capacity + 1);
    (void)AnsiToWide(scratch, out, capacity);
  } else if (encoding == kEncodingUtf8) {
    (void)DecodeUtf8(name, out, capacity);
  } else {
    (void)AnsiToWide(name, out, capacity);
  }
  out[capacity - 1] = 0;
}

void PickName(const char* name8, const char16_t* name16, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  if (name16 != nullptr && name16[0] != 0) {
    // The wide name may already be in out; it then stays in place and is only terminated at the
    // end.
    if (name16 != out) CopyTextW(out, name16, capacity);
  } else if (name8 != nullptr) {
    (void)AnsiToWide(name8, out, capacity);
  } else {
    out[0] = 0;
  }
  out[capacity - 1] = 0;
}

bool DecodeUtf8(const char* source, char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return true;
  const auto* s = reinterpret_cast<const unsigned char*>(source != nullptr ? source : kEmpty8);
  std::size_t room = capacity - 1;
  std::size_t pos = 0;
  bool result = true;
  while (*s != 0) {
    std::uint32_t c = 0;
    const std::size_t used = DecodeOne(s, c);
    if (used == 0) {
      // The characters before the bad one are kept, so false still comes with a terminated prefix.
      out[pos] = 0;
      return false;
    }
    const std::size_t units = c <= 0xFFFF ? 1 : 2;
    // Running out of room is not an error: the result stays true unless an earlier character was
    // out of range.
    if (units > room) break;  // cut before the character
    if (c > 0x10FFFF) {
      result = false;  // nothing to write, but the room is spent
    } else if (units == 1) {
      out[pos++] = static_cast<char16_t>(c);
    } else {
      out[pos++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      // 0x1F600 gives 0xD83D from the line above and 0xDE00 here. The low ten bits need no
      // subtraction, because 0x10000 has none of them set.
      out[pos++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    room -= units;
    s += used;
  }
  out[pos] = 0;
  return result;
}

void EncodeUtf8(const char16_t* source, char* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  const char16_t* s = source != nullptr ? source : kEmpty16;
  std::size_t pos = 0;
  const std::size_t room = capacity - 1;
  while (*s != 0) {
    char bytes[4];
    const std::size_t n = EncodeOne(NextCodePoint(s), bytes);
    // pos never exceeds room, so the subtraction cannot wrap.
    if (n > room - pos) break;  // never split a character
    for (std::size_t i = 0; i < n; ++i) out[pos++] = bytes[i];
  }
  out[pos] = 0;
}

// Checks the structure by length, not by terminator, so zero bytes count as ASCII. Leads
// announcing up to six bytes pass here, while DecodeOne stops at four, so accepted text can still
// be refused by DecodeUtf8.
bool Utf8Valid(const std::uint8_t* bytes, std::size_t length) noexcept {
  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t b = bytes[i];
    int ones = 0;
    while (ones < 8 && (b & (0x80 >> ones)) != 0) ++ones;
    if (ones == 0) {
      ++i;
      continue;
    }
    // A single one bit marks a continuation byte without a lead; seven or eight are 0xFE and 0xFF.
    if (ones == 1 || ones > 6) return false;
    const std::size_t follow = static_cast<std::size_t>(ones - 1);
    // Written as a subtraction so nothing can overflow; i < length keeps the right side from
    // wrapping.
    if (follow > length - i - 1) return false;
    for (std::size_t k = 1; k <= follow; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

bool Utf8Valid(std::string_view bytes) noexcept {
  return Utf8Valid(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool Utf8ValidText(const char* text) noexcept {
  if (text == nullptr) return true;
  return Utf8Valid(std::string_view(text));
}

bool IsAsciiText(const char* text) noexcept {
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}

bool IsAsciiWide(const char16_t* text) noexcept {
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    if (*text >= 0x80) return false;
  }
  return true;
}

void PrecomposeName(char16_t* name, std::size_t capacity) noexcept {
  if (name == nullptr || capacity == 0) return;
  char16_t composed[kPathCapacity];
  // Composing into a separate buffer leaves name unchanged when the platform call reports false.
  if (detail::PlatformPrecompose(name, composed, kPathCapacity)) CopyTextW(name, composed, capacity);
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  // Enough for the whole result: one to three bytes give one unit and four bytes give at most two.
  out.reserve(utf8.size());
  const std::string text(utf8);  // terminated, so DecodeOne stops at the end
  const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
  const auto* end = s + text.size();
  while (s < end && *s != 0) {
    std::uint32_t c = 0;
    const std::size_t used = DecodeOne(s, c);
    // Decoding ends at the first bad character and returns what came before; the caller gets no
    // other sign of it.
    if (used == 0) break;
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    s += used;
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // A view need not be terminated, but NextCodePoint may look one unit past a high half, so a
  // terminated copy is read.
  const std::u16string copy(text);
  const char16_t* s = copy.c_str();
  const char16_t* end = s + copy.size();
  // The end pointer decides, not a zero, so zero characters inside the text are encoded too,
  // unlike in Utf8ToWide.
  while (s < end) {
    char bytes[4];
    const std::size_t n = EncodeOne(NextCodePoint(s), bytes);
    out.append(bytes, n);
  }
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  const std::string source(ansi);
  // One unit for each source byte and one for the terminator.
  std::u16string out(source.size() + 1, u'\0');
  (void)AnsiToWide(source.c_str(), out.data(), out.size());
  // Drops the unused tail, so the size matches the converted text.
  out.resize(TextLength(out.c_str()));
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  const std::u16string source(text);
  std::string out(source.size() * 2 + 1, '\0');  // a code page character takes at most two bytes
  (void)WideToAnsi(source.c_str(), out.data(), out.size());
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

}  // namespace tobrix
