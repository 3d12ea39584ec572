// command_line.cpp - the tokenizer of the command line, its switches, the published form
// without the password, and the values of "sfxcmd", "sfxpar", "sfxname" and "sfxstime".
#include "sfx/command_line.h"

#include "codec/wipe_memory.h"
#include "sfx/environment.h"
#include "sfx/settings.h"
#include "support/format.h"

namespace tobrix {
namespace {

// Splits the module's command line into tokens and turns them into run options and environment
// values. NextCommandLineToken sets the quoting rules and the other readers go through it, so they
// agree on where a token ends. ParseCommandLine fills SfxOptions from decoded tokens, while
// PublishedCommandLine copies raw spans, so the text it keeps retains its quotes and spacing.
// SetCommandEnvironment publishes the line first and takes the parameters from that result;
// reading them from the raw line would put password switches into "sfxpar".
bool IsBlankOrTab(char16_t c) noexcept { return c == u' ' || c == u'\t'; }

// The view up to its first NUL: the command line ends there.
std::u16string_view UpToNul(std::u16string_view line) noexcept {
  const std::size_t nul = line.find(u'\0');
  return nul == std::u16string_view::npos ? line : line.substr(0, nul);
}

char16_t LowerAscii(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// clear() only resets the length, so the characters are overwritten first. Spare capacity beyond
// size() is not touched; a caller that needs it wiped must resize first.
void WipeText(std::u16string& text) noexcept {
  if (!text.empty()) WipeMemory(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

// The switch letter of a token, lower case, or 0 when the token is no switch.
char16_t SwitchLetter(std::u16string_view token) noexcept {
  if (token.size() < 2 || (token[0] != u'-' && token[0] != u'/')) return 0;
  const char16_t letter = LowerAscii(token[1]);
  return (letter >= u'a' && letter <= u'z') ? letter : 0;
}

}  // namespace

std::optional<std::size_t> NextCommandLineToken(std::u16string_view line, std::size_t pos,
                                                std::u16string* token, std::size_t capacity) {
  line = UpToNul(line);
  if (token != nullptr) token->clear();
  while (pos < line.size() && IsBlankOrTab(line[pos])) ++pos;
  if (pos >= line.size()) return std::nullopt;
  bool quoted = false;
  std::size_t copied = 0;
  auto put = [&](char16_t c) {
    // One place stays reserved for the terminator, so a capacity of 8192 allows 8191 characters.
    // The scan goes on after that, so the returned position is still the token's real end.
    if (token != nullptr && copied + 1 < capacity) {
      token->push_back(c);
      ++copied;
    }
  };
  while (pos < line.size()) {
    const char16_t c = line[pos];
    if (!quoted && IsBlankOrTab(c)) break;
    if (c == u'"') {
      // Tested before the toggle and in both quoted states: a""b reads as a"b, while -d"C:\My Dir"
      // reads as -dC:\My Dir.
      if (pos + 1 < line.size() && line[pos + 1] == u'"') {
        put(u'"');
        pos += 2;
        continue;
      }
      quoted = !quoted;
      ++pos;
      continue;
    }
    put(c);
    ++pos;
  }
  return pos;
}

std::optional<TokenSpan> NextCommandLineTokenSpan(std::u16string_view line, std::size_t pos) {
  line = UpToNul(line);
  while (pos < line.size() && IsBlankOrTab(line[pos])) ++pos;
  const std::optional<std::size_t> end = NextCommandLineToken(line, pos, nullptr, 0);
  if (!end) return std::nullopt;
  return TokenSpan{pos, *end};
}

void ParseCommandLine(std::u16string_view commandLine, SfxOptions& options) {
  std::u16string token;
  // Reserving up front keeps push_back from moving the buffer, which would leave a freed copy of a
  // password behind.
  token.reserve(kCommandTokenCapacity);
  std::u16string password;
  bool passwordGiven = false;
  // The first token is the program's own name and never a switch.
  std::optional<std::size_t> pos = NextCommandLineToken(commandLine, 0, nullptr);
  while (pos) {
    pos = NextCommandLineToken(commandLine, *pos, &token);
    if (!pos) break;
    const std::u16string_view t = token;
    switch (SwitchLetter(t)) {
      case u'd':
        AssignCut(options.destinationFolder, t.substr(2), kFolderCapacity);
        break;
      case u'p':
        // The earlier value is wiped before assign can replace or reallocate it. A bare "-p"
        // counts as given, with an empty password.
        WipeText(password);
        password.assign(t.substr(2));
        passwordGiven = true;
        break;
      case u's': {
        // Only the third character is looked at, so "-s1x" acts like "-s1"; an unlisted one, as in
        // "-sx", changes nothing.
        const char16_t third = t.size() > 2 ? LowerAscii(t[2]) : u'\0';
        if (third == u'\0' || third == u'1') {
          options.silentMode = kSilentHidden;
          options.silentFromCommandLine = true;
        } else if (third == u'2') {
          options.silentMode = kSilentVisible;
          options.silentFromCommandLine = true;
        } else if (third == u'p') {
          AssignCut(options.setupParameters, t.substr(3), kFolderCapacity);
        }
        break;
      }
      case u'e':
        if (t.size() == 3 && LowerAscii(t[2]) == u'l') options.elevatedCopy = true;
        break;
      default:
        break;
    }
  }
  // Without a -p switch the password already in options stays untouched.
  if (passwordGiven) options.processPassword.Set(password);
  WipeText(password);
  // The token buffer held the password too; wipe its whole capacity.
  token.resize(token.capacity());
  WipeText(token);
}

std::u16string PublishedCommandLine(std::u16string_view commandLine) {
  const std::u16string_view line = UpToNul(commandLine);
  std::optional<TokenSpan> span = NextCommandLineTokenSpan(line, 0);
  if (!span) return std::u16string(line);
  std::u16string result(line.substr(0, span->end));
  std::u16string token;
  std::size_t kept = span->end;  // everything before this position has been decided
  while ((span = NextCommandLineTokenSpan(line, kept))) {
    (void)NextCommandLineToken(line, span->begin, &token);
    // The decoded token is tested, so a switch written inside quotes is found too. For a.exe -d1
    // -px -s the span from 10 to 13 is skipped and the result is a.exe -d1 -s.
    if (SwitchLetter(token) == u'p') {
      // Drop the token and the blanks before it; the blanks after it stay for what follows.
      kept = span->end;
    } else {
      result.append(line.substr(kept, span->end - kept));
      kept = span->end;
    }
  }
  result.append(line.substr(kept));
  WipeText(token);
  return result;
}

std::optional<std::u16string> CommandParameters(std::u16string_view commandLine) {
  const std::u16string_view line = UpToNul(commandLine);
  std::optional<std::size_t> pos = NextCommandLineToken(line, 0, nullptr);
  // A line holding just the program name has a token, so it yields an empty text and not none.
  if (!pos) return std::nullopt;
  std::size_t p = *pos;
  while (p < line.size() && IsBlankOrTab(line[p])) ++p;
  return std::u16string(line.substr(p));
}

void SetCommandEnvironment(std::u16string_view commandLine, Environment& environment) {
  std::u16string published = PublishedCommandLine(commandLine);
  environment.Set(u"sfxcmd", published);
  if (std::optional<std::u16string> parameters = CommandParameters(published)) {
    environment.Set(u"sfxpar", *parameters);
  }
}

// 1 May 2024, 09:07:03 and 45 milliseconds gives 2024-05-01-09-07-03-045.
std::u16string StartTimeText(const LocalTimeParts& time) {
  return FormatText(u"%4d-%02d-%02d-%02d-%02d-%02d-%03d",
                    {time.year, time.month, time.day, time.hour, time.minute, time.second, time.millisecond});
}

void SetStartEnvironment(std::u16string_view modulePath, const LocalTimeParts& startTime,
                         Environment& environment) {
  environment.Set(u"sfxname", modulePath);
  environment.Set(u"sfxstime", StartTimeText(startTime));
}

}  // namespace tobrix
