// format.cpp - the printf-style formatter: parses each directive, takes the next typed
// argument if there is one, converts it to the kind the directive asks for and pads it.
#include "support/format.h"

#include <algorithm>

namespace tobrix {
namespace {

// Widths and precisions beyond this are hostile or mistaken; no buffer of the system
// is larger, so they are capped instead of producing megabytes of padding.
constexpr std::size_t kMaxFieldWidth = 4096;

// Collects the output into a growing string.
class StringOut {
 public:
  explicit StringOut(std::u16string& text) noexcept : text_(text) {}
  bool Full() const noexcept { return false; }
  void Put(char16_t c) { text_.push_back(c); }
  void Put(std::u16string_view s) { text_.append(s); }
  void Repeat(char16_t c, std::size_t n) { text_.append(n, c); }

 private:
  std::u16string& text_;
};

// Writes into a caller buffer, keeping one unit for the terminator.
class BufferOut {
 public:
  BufferOut(char16_t* out, std::size_t capacity) noexcept : out_(out), room_(capacity - 1) {}
  bool Full() const noexcept { return used_ == room_; }
  void Put(char16_t c) noexcept {
    if (used_ < room_) out_[used_++] = c;
  }
  void Put(std::u16string_view s) noexcept {
    std::size_t n = std::min(s.size(), room_ - used_);
    std::copy_n(s.data(), n, out_ + used_);
    used_ += n;
  }
  void Repeat(char16_t c, std::size_t n) noexcept {
    n = std::min(n, room_ - used_);
    std::fill_n(out_ + used_, n, c);
    used_ += n;
  }
  std::size_t Finish() noexcept {
    out_[used_] = 0;
    return used_;
  }

 private:
  char16_t* out_;
  std::size_t room_;
  std::size_t used_ = 0;
};

struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool wide64 = false;  // ll, I64, j, z, t
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
};

bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

std::size_t ParseCount(std::u16string_view f, std::size_t& i) noexcept {
  std::size_t n = 0;
  while (i < f.size() && IsDigit(f[i])) {
    n = std::min<std::size_t>(n * 10 + (f[i] - u'0'), kMaxFieldWidth);
    ++i;
  }
  return n;
}

// Writes the digits of v in the base into the end of buf; returns the first position.
std::size_t Digits(std::uint64_t v, unsigned base, bool upper, char16_t (&buf)[24]) noexcept {
  const char16_t* set = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
  std::size_t pos = sizeof(buf) / sizeof(buf[0]);
  do {
    buf[--pos] = set[v % base];
    v /= base;
  } while (v != 0);
  return pos;
}

template <class Out>
void Pad(Out& out, const Conversion& conv, std::size_t length, std::u16string_view body) {
  std::size_t pad = conv.width > length ? conv.width - length : 0;
  if (!conv.left) out.Repeat(u' ', pad);
  out.Put(body);
  if (conv.left) out.Repeat(u' ', pad);
}

template <class Out>
void PutText(Out& out, const Conversion& conv, std::u16string_view text) {
  if (conv.hasPrecision && text.size() > conv.precision) text = text.substr(0, conv.precision);
  Pad(out, conv, text.size(), text);
}

// A number: sign or prefix, zero digits for the precision or the '0' flag, the digits.
template <class Out>
void PutNumber(Out& out, const Conversion& conv, bool negative, std::uint64_t magnitude, unsigned base, bool upper,
               bool isSigned) {
  char16_t buf[24];
  std::size_t first = Digits(magnitude, base, upper, buf);
  std::u16string_view digits(buf + first, sizeof(buf) / sizeof(buf[0]) - first);
  if (conv.hasPrecision && conv.precision == 0 && magnitude == 0) digits = {};

  std::u16string_view prefix;
  if (negative) {
    prefix = u"-";
  } else if (isSigned && conv.plus) {
    prefix = u"+";
  } else if (isSigned && conv.space) {
    prefix = u" ";
  } else if (base == 16 && conv.alternate && magnitude != 0) {
    prefix = upper ? u"0X" : u"0x";
  }
  std::size_t zeros = 0;
  if (conv.hasPrecision) {
    if (conv.precision > digits.size()) zeros = conv.precision - digits.size();
  } else if (conv.zero && !conv.left) {
    std::size_t used = prefix.size() + digits.size();
    if (conv.width > used) zeros = conv.width - used;
  }
  std::size_t length = prefix.size() + zeros + digits.size();
  std::size_t pad = conv.width > length ? conv.width - length : 0;
  if (!conv.left) out.Repeat(u' ', pad);
  out.Put(prefix);
  out.Repeat(u'0', zeros);
  out.Put(digits);
  if (conv.left) out.Repeat(u' ', pad);
}

// A signed value shown as unsigned (%u, %x): without a 64-bit modifier a value that
// fits C's int is shown as that int's unsigned 32-bit pattern.
std::uint64_t AsUnsigned(std::int64_t v, bool wide64) noexcept {
  if (v < 0 && !wide64 && v >= INT32_MIN) return static_cast<std::uint32_t>(v);
  return static_cast<std::uint64_t>(v);
}

template <class Out>
void Convert(Out& out, const Conversion& conv, char16_t conversion, const FormatArg* arg) {
  if (arg == nullptr) {  // never read what was not passed: a missing argument is empty text
    PutText(out, Conversion{.left = conv.left, .width = conv.width}, {});
    return;
  }
  const FormatArg::Kind kind = arg->kind();
  switch (conversion) {
    case u's':
    case u'S':
      if (kind == FormatArg::Kind::kText) {
        PutText(out, conv, arg->text());
      } else if (kind == FormatArg::Kind::kChar) {
        char16_t c = static_cast<char16_t>(arg->unsignedValue());
        PutText(out, conv, std::u16string_view(&c, c != 0 ? 1 : 0));
      } else {
        Conversion plain{.left = conv.left, .width = conv.width};
        if (kind == FormatArg::Kind::kSigned) {
          std::int64_t v = arg->signedValue();
          PutNumber(out, plain, v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), 10,
                    false, true);
        } else {
          PutNumber(out, plain, false, arg->unsignedValue(), 10, false, false);
        }
      }
      return;
    case u'c':
    case u'C': {
      char16_t c = 0;
      if (kind == FormatArg::Kind::kText) {
        if (!arg->text().empty()) c = arg->text()[0];
      } else if (kind == FormatArg::Kind::kSigned) {
        c = static_cast<char16_t>(arg->signedValue());
      } else {
        c = static_cast<char16_t>(arg->unsignedValue());
      }
      Conversion plain{.left = conv.left, .width = conv.width};
      PutText(out, plain, std::u16string_view(&c, c != 0 ? 1 : 0));
      return;
    }
    default:
      break;
  }
  // Integer conversions d, i, u, x, X.
  if (kind == FormatArg::Kind::kText) {
    PutText(out, Conversion{.left = conv.left, .width = conv.width}, arg->text());
    return;
  }
  const bool isSignedConversion = conversion == u'd' || conversion == u'i';
  const unsigned base = (conversion == u'x' || conversion == u'X') ? 16 : 10;
  const bool upper = conversion == u'X';
  if (kind == FormatArg::Kind::kSigned) {
    std::int64_t v = arg->signedValue();
    if (isSignedConversion) {
      PutNumber(out, conv, v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), base,
                upper, true);
    } else {
      PutNumber(out, conv, false, AsUnsigned(v, conv.wide64), base, upper, false);
    }
  } else {
    // Unsigned values and characters print their value; %d of a large unsigned value
    // prints it in full rather than wrapping to a negative number.
    PutNumber(out, conv, false, arg->unsignedValue(), base, upper, isSignedConversion);
  }
}

template <class Out>
void FormatCore(Out& out, std::u16string_view f, std::span<const FormatArg> args) {
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < f.size() && !out.Full()) {
    char16_t c = f[i];
    if (c == 0) break;  // a terminator inside the view ends the format, as in C
    if (c != u'%') {
      std::size_t run = i;
      while (run < f.size() && f[run] != u'%' && f[run] != 0) ++run;
      out.Put(f.substr(i, run - i));
      i = run;
      continue;
    }
    const std::size_t start = i++;
    if (i < f.size() && f[i] == u'%') {
      out.Put(u'%');
      ++i;
      continue;
    }
    Conversion conv;
    for (; i < f.size(); ++i) {
      char16_t flag = f[i];
      if (flag == u'-') conv.left = true;
      else if (flag == u'0') conv.zero = true;
      else if (flag == u'+') conv.plus = true;
      else if (flag == u' ') conv.space = true;
      else if (flag == u'#') conv.alternate = true;
      else break;
    }
    conv.width = ParseCount(f, i);
    if (i < f.size() && f[i] == u'.') {
      ++i;
      conv.hasPrecision = true;
      conv.precision = ParseCount(f, i);
    }
    // Length modifiers.
    while (i < f.size()) {
      char16_t m = f[i];
      if (m == u'h' || m == u'w' || m == u'L') {
        ++i;
      } else if (m == u'l') {
        ++i;
        if (i < f.size() && f[i] == u'l') {
          conv.wide64 = true;
          ++i;
        }
      } else if (m == u'j' || m == u'z' || m == u't' || m == u'q') {
        conv.wide64 = true;
        ++i;
      } else if (m == u'I') {
        if (f.substr(i, 3) == u"I64") {
          conv.wide64 = true;
          i += 3;
        } else if (f.substr(i, 3) == u"I32") {
          i += 3;
        } else {
          conv.wide64 = true;  // I alone is pointer-sized
          ++i;
        }
      } else {
        break;
      }
    }
    if (i >= f.size()) {  // the format ends inside a directive: copy it as it is
      out.Put(f.substr(start));
      break;
    }
    char16_t conversion = f[i];
    switch (conversion) {
      case u's': case u'S': case u'c': case u'C': case u'd': case u'i': case u'u': case u'x': case u'X': {
        const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
        ++next;
        Convert(out, conv, conversion, arg);
        ++i;
        break;
      }
      default:
        // Unknown conversion (and %n, %p, %f, ...): copied literally, no argument used.
        if (conversion != 0) ++i;
        out.Put(f.substr(start, i - start));
        break;
    }
  }
}

}  // namespace

std::u16string FormatText(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string text;
  StringOut out(text);
  FormatCore(out, format, args);
  return text;
}

std::size_t FormatTextInto(char16_t* out, std::size_t capacity, std::u16string_view format,
                           std::span<const FormatArg> args) noexcept {
  if (out == nullptr || capacity == 0) return 0;
  BufferOut buffer(out, capacity);
  FormatCore(buffer, format, args);
  return buffer.Finish();
}

std::u16string FormatTextCut(std::size_t capacity, std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string text = FormatText(format, args);
  if (capacity == 0) return {};
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

}  // namespace tobrix
