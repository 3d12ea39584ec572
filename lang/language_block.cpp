// language_block.cpp - the search for the appended language block, its decoding, the line
// parser and the sorted key index of LanguageText.
#include "lang/language_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/failure_sink.h"
#include "support/path_utils.h"
#include "support/text_buffer.h"
#include "support/text_convert.h"

namespace tobrix {

// ---------------------------------------------------------------------------------------
// LanguageText

void LanguageText::AddEntry(std::string key, std::u16string text) {
  entries_.push_back(LanguageEntry{std::move(key), std::move(text)});
}

void LanguageText::BuildIndex() {
  index_.resize(entries_.size());
  for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = static_cast<std::uint32_t>(i);
  // Stable, so that of equal keys the earliest line is found first.
  std::stable_sort(index_.begin(), index_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return entries_[a].key < entries_[b].key;
  });
}

void LanguageText::Clear() {
  entries_.clear();
  index_.clear();
  rightToLeft_ = false;
}

const std::u16string* LanguageText::FindText(std::string_view key) const {
  if (entries_.empty() || index_.size() != entries_.size()) return nullptr;
  // std::string comparison is plain unsigned byte order (char_traits<char>::compare).
  auto it = std::lower_bound(index_.begin(), index_.end(), key, [this](std::uint32_t pos, std::string_view k) {
    return std::string_view(entries_[pos].key) < k;
  });
  if (it == index_.end() || entries_[*it].key != key) return nullptr;
  return &entries_[*it].text;
}

bool LanguageText::FindLanguageText(std::string_view key, char16_t* buffer, std::size_t capacity) const {
  const std::u16string* text = FindText(key);
  if (text == nullptr) return false;
  CopyText(buffer, capacity, *text);
  return true;
}

// ---------------------------------------------------------------------------------------
// Search

std::size_t MemoryBlockSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) {
  ++readCount_;
  if (offset >= bytes_.size()) return 0;
  std::size_t count = std::min<std::uint64_t>(n, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

namespace {

constexpr std::size_t kBlockPathCapacity = 2048;  // a path buffer, as everywhere

// The module's own image is searched too, so it must never carry a whole marker or the
// whole signature. Only their tails are kept, each byte stored inverted, and they are
// restored at run time through a volatile mask the compiler cannot fold; the leading
// characters are compared one by one in the code.
constexpr std::uint8_t kMarkerTailInverted[11] = {
    // "*messages**" (the first 11 characters of "*messages***"), every byte inverted.
    static_cast<std::uint8_t>(~'*'), static_cast<std::uint8_t>(~'m'), static_cast<std::uint8_t>(~'e'),
    static_cast<std::uint8_t>(~'s'), static_cast<std::uint8_t>(~'s'), static_cast<std::uint8_t>(~'a'),
    static_cast<std::uint8_t>(~'g'), static_cast<std::uint8_t>(~'e'), static_cast<std::uint8_t>(~'s'),
    static_cast<std::uint8_t>(~'*'), static_cast<std::uint8_t>(~'*')};
constexpr std::uint8_t kSignatureTailInverted[4] = {
    // The last four bytes of the signature: "l!", 0x1A, 0x07, every byte inverted.
    static_cast<std::uint8_t>(~'l'), static_cast<std::uint8_t>(~'!'), static_cast<std::uint8_t>(~0x1A),
    static_cast<std::uint8_t>(~0x07)};

constexpr std::size_t kAnsiMarkerLength = 13;
constexpr std::size_t kWideMarkerLength = 26;
constexpr std::size_t kSignatureLength = 6;

struct SearchPatterns {
  std::uint8_t markerTail[11];
  std::uint8_t signatureTail[4];
};

SearchPatterns RestorePatterns() noexcept {
  volatile std::uint8_t mask = 0xFF;
  SearchPatterns p{};
  for (std::size_t i = 0; i < sizeof p.markerTail; ++i) p.markerTail[i] = kMarkerTailInverted[i] ^ mask;
  for (std::size_t i = 0; i < sizeof p.signatureTail; ++i) p.signatureTail[i] = kSignatureTailInverted[i] ^ mask;
  return p;
}

bool IsAnsiMarker(const std::uint8_t* b, const SearchPatterns& p) noexcept {
  if (b[0] != '*' || b[1] != '*') return false;
  return std::memcmp(b + 2, p.markerTail, sizeof p.markerTail) == 0;
}

bool IsWideMarker(const std::uint8_t* b, const SearchPatterns& p) noexcept {
  if (b[0] != '*' || b[1] != 0 || b[2] != '*' || b[3] != 0) return false;
  for (std::size_t i = 0; i < sizeof p.markerTail; ++i) {
    if (b[4 + 2 * i] != p.markerTail[i] || b[5 + 2 * i] != 0) return false;
  }
  return true;
}

bool IsSignature(const std::uint8_t* b, const SearchPatterns& p) noexcept {
  if (b[0] != 'Q' || b[1] != 'a') return false;
  return std::memcmp(b + 2, p.signatureTail, sizeof p.signatureTail) == 0;
}

}  // namespace

BlockLocation FindLanguageBlock(BlockSource& source) {
  const SearchPatterns patterns = RestorePatterns();
  std::vector<std::uint8_t> piece(kBlockPieceSize);
  for (std::size_t n = 0; n < kBlockPieceCount; ++n) {
    const std::uint64_t start = static_cast<std::uint64_t>(n) * kBlockPieceStep;
    const std::size_t got = source.ReadAt(start, piece.data(), piece.size());
    const bool fileEnds = got < piece.size();
    // Each piece owns the candidates of one step; the 32 bytes of overlap let every marker
    // that starts inside the step be tested whole. The last piece also owns the final
    // candidate, and a piece at the end of the file owns everything up to that end.
    std::size_t last = kBlockPieceStep;  // one past the last candidate of this piece
    if (n + 1 == kBlockPieceCount) last = kBlockPieceStep + 1;
    if (fileEnds) last = std::min(last, got);
    for (std::size_t i = 0; i < last; ++i) {
      const std::uint8_t* b = piece.data() + i;
      const std::size_t room = got - i;
      if (room >= kAnsiMarkerLength && IsAnsiMarker(b, patterns)) return {BlockKind::kAnsi, start + i};
      if (room >= kWideMarkerLength && IsWideMarker(b, patterns)) return {BlockKind::kUtf16, start + i};
      if (room >= kSignatureLength && IsSignature(b, patterns)) return {BlockKind::kNone, 0};
    }
    if (fileEnds) break;
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Decoding

std::u16string DecodeLanguageBlock(BlockKind kind, std::span<const std::uint8_t> data) {
  std::u16string text;
  if (kind == BlockKind::kUtf16) {
    std::size_t units = std::min(data.size() / 2, kBlockTextLimit);
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
  } else if (kind == BlockKind::kAnsi) {
    // The conversion stops at the first zero byte, so an archive behind the block ends it
    // there. A code page never makes more than one unit of a byte, so length + 1 units
    // always suffice; the text limit is applied to the result.
    std::size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    std::string ansi(reinterpret_cast<const char*>(data.data()), length);
    std::vector<char16_t> wide(length + 1);
    // A failed conversion leaves a terminated, possibly shortened text; parse what there is.
    (void)AnsiToWide(ansi.c_str(), wide.data(), wide.size());
    if (length > kBlockTextLimit) wide[kBlockTextLimit] = 0;
    text.assign(wide.data());
  }
  const std::size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  return text;
}

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

bool IsLineBreak(char16_t c) noexcept { return c == kCR || c == kLF; }
bool IsBlankUnit(char16_t c) noexcept { return c == u' ' || c == u'\t'; }
bool IsLetterUnit(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Converts a key name or a section word to the ANSI code page.
std::string ToAnsi(std::u16string_view word) {
  std::u16string wide(word);
  // A code page character takes at most two bytes.
  std::vector<char> out(wide.size() * 2 + 1);
  (void)WideToAnsi(wide.c_str(), out.data(), out.size());
  return std::string(out.data());
}

class BlockParser {
 public:
  BlockParser(LanguageText& store, std::u16string_view text, FailureSink* sink)
      : store_(store), text_(text), sink_(sink) {
    value_.reserve(256);
  }

  void Run() {
    std::size_t e = 0;
    const std::size_t n = text_.size();
    while (e < n) {
      const char16_t c = text_[e];
      if (c == 0) break;
      if (e > 0 && IsLineBreak(text_[e - 1])) {
        if (c == u':') {
          std::size_t next = SectionLine(e);
          if (next != e) {
            e = next;
            continue;
          }
        } else if (IsLetterUnit(c)) {
          std::size_t next = KeyLine(e);
          if (next != e) {
            e = next;
            continue;
          }
        }
      }
      e = OrdinaryCharacter(e);
    }
    if (hasPendingKey_) StoreEntry();
  }

 private:
  // Handles a line that begins with ":"; returns the position after the section name and
  // its word, or e itself when the line is no section line.
  std::size_t SectionLine(std::size_t e) {
    static constexpr std::u16string_view kNames[] = {u"STRINGS", u"DIALOG", u"MENU", u"DIRECTION"};
    const std::u16string_view rest = text_.substr(e + 1);
    for (std::size_t which = 0; which < 4; ++which) {
      const std::u16string_view name = kNames[which];
      if (rest.size() < name.size() || rest.substr(0, name.size()) != name) continue;
      if (rest.size() > name.size() && rest[name.size()] > 32) continue;
      std::size_t pos = e + 1 + name.size();
      if (which == 0) {
        prefix_ = "s:";
        return pos;
      }
      while (pos < text_.size() && IsBlankUnit(text_[pos])) ++pos;
      const std::size_t wordStart = pos;
      while (pos < text_.size() && pos - wordStart < kBlockWordLimit && text_[pos] > 32) ++pos;
      const std::u16string_view word = text_.substr(wordStart, pos - wordStart);
      if (which == 3) {
        store_.SetRightToLeft(word == u"RTL");
      } else {
        prefix_.assign(1, which == 1 ? '$' : '@');
        prefix_ += ToAnsi(word);
        prefix_ += ':';
      }
      return pos;
    }
    return e;
  }

  // Handles a line that begins with a letter; returns the position where its value begins,
  // or e itself when the first 99 characters of the line hold no delimiter.
  std::size_t KeyLine(std::size_t e) {
    std::size_t pos = e;
    while (pos < text_.size() && pos - e < kBlockKeyLimit) {
      const char16_t c = text_[pos];
      if (c == 0 || IsLineBreak(c)) return e;
      if (c == u' ' || c == u'\t' || c == u',') break;
      ++pos;
    }
    if (pos >= text_.size() || pos - e >= kBlockKeyLimit) return e;
    std::string key = prefix_ + ToAnsi(text_.substr(e, pos - e));
    if (key.size() > kBlockKeyLimit) key.resize(kBlockKeyLimit);
    if (key.size() > kBlockKeyStored) key.resize(kBlockKeyStored);
    pendingKey_ = std::move(key);
    hasPendingKey_ = true;
    ++pos;  // past the delimiter
    while (pos < text_.size() && IsBlankUnit(text_[pos])) ++pos;
    return pos;
  }

  // Processes one character of a value, a comment or the rest of a section line; returns
  // the position of the next one.
  std::size_t OrdinaryCharacter(std::size_t e) {
    const char16_t c = text_[e];
    if (c == u'\\') {
      if (value_.size() >= kBlockValueLimit) return e + 1;
      if (e + 1 < text_.size()) {
        char16_t escaped = 0;
        switch (text_[e + 1]) {
          case u'"': escaped = u'"'; break;
          case u'\\': escaped = u'\\'; break;
          case u'n': escaped = kLF; break;
          case u'r': escaped = kCR; break;
          case u't': escaped = u'\t'; break;
          default: break;
        }
        if (escaped != 0) {
          value_.push_back(escaped);
          return e + 2;
        }
      }
      value_.push_back(c);
      return e + 1;
    }
    if (IsLineBreak(c)) {
      if (hasPendingKey_) StoreEntry();
      hasPendingKey_ = false;
      pendingKey_.clear();
      value_.clear();
      return e + 1;
    }
    if (value_.size() < kBlockValueLimit) value_.push_back(c);
    return e + 1;
  }

  void StoreEntry() {
    std::u16string_view v(value_);
    while (!v.empty() && IsBlankUnit(v.back())) v.remove_suffix(1);
    if (!v.empty() && v.back() == u'"') v.remove_suffix(1);
    if (!v.empty() && v.front() == u'"') v.remove_prefix(1);
    try {
      store_.AddEntry(pendingKey_, std::u16string(v));
    } catch (const std::bad_alloc&) {
      if (sink_ == nullptr) throw;
      sink_->RaiseMemoryError();
    }
  }

  LanguageText& store_;
  std::u16string_view text_;
  FailureSink* sink_;
  std::string prefix_ = "s:";
  std::string pendingKey_;
  bool hasPendingKey_ = false;
  std::u16string value_;
};

}  // namespace

void ParseLanguageBlock(LanguageText& store, std::u16string_view text, FailureSink* sink) {
  BlockParser(store, text, sink).Run();
  store.BuildIndex();
}

bool LoadLanguageBlockFrom(LanguageText& store, BlockSource& source, FailureSink* sink) {
  const BlockLocation where = FindLanguageBlock(source);
  if (where.kind == BlockKind::kNone) return false;
  std::u16string text;
  try {
    std::vector<std::uint8_t> data(kBlockReadLimit + 2);
    const std::size_t got = source.ReadAt(where.offset, data.data(), kBlockReadLimit);
    text = DecodeLanguageBlock(where.kind, std::span<const std::uint8_t>(data.data(), got));
  } catch (const std::bad_alloc&) {
    return false;  // without the buffer the module runs with its own texts
  }
  ParseLanguageBlock(store, text, sink);
  return true;
}

bool ApplyModuleDirection(LanguageText& store, bool moduleHasRtlDialog) noexcept {
  if (moduleHasRtlDialog) store.SetRightToLeft(true);
  return store.IsRightToLeft();
}

std::u16string LanguageBlockFileName(std::u16string_view fileName, std::u16string_view modulePath) {
  for (char16_t c : fileName) {
    if (IsSeparator(c)) return std::u16string(fileName);
  }
  std::vector<char16_t> path(kBlockPathCapacity, 0);
  CopyText(path.data(), path.size(), modulePath);
  const std::u16string name(fileName);
  ReplaceName(path.data(), name.c_str(), path.size());
  return std::u16string(path.data());
}

}  // namespace tobrix
