// command_line.h - tokens and switches of the module's command line, the published form of
// the command line without its password, and the values of the four environment variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

struct SfxOptions;
class Environment;

// Capacity (terminator included) of the token buffer ParseCommandLine reads switches with.
inline constexpr std::size_t kCommandTokenCapacity = 8192;

// Reads the token that starts at pos (after blanks and tabs) of line; the end of the view
// and a NUL character both end the text. A double quote toggles the quoted state and is
// not copied; two double quotes in a row copy one and consume both. At most capacity - 1
// characters are copied into token (when token is not null); the rest of the token is
// consumed and dropped. Returns the position of the character that ended the token (the
// blank, the tab or the end), or none when only blanks remain.
[[nodiscard]] std::optional<std::size_t> NextCommandLineToken(std::u16string_view line, std::size_t pos,
                                                              std::u16string* token,
                                                              std::size_t capacity = kCommandTokenCapacity);

// The raw span [begin, end) of the next token at or after pos, or none (the same rules).
struct TokenSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};
[[nodiscard]] std::optional<TokenSpan> NextCommandLineTokenSpan(std::u16string_view line, std::size_t pos);

// Applies the switches -d, -p, -s, -s1, -s2, -sp and -el (written with "-" or "/", letter
// in either case) of every token after the first to options; a later switch overrides an
// earlier one, other tokens are ignored. The password goes into options.processPassword;
// the plain copies made on the way are wiped.
void ParseCommandLine(std::u16string_view commandLine, SfxOptions& options);

// The command line as it may be shown to other programs: every -p switch token after the
// first token is removed together with the blanks and tabs before it; every other
// character stays as it was. A line without -p comes back unchanged.
[[nodiscard]] std::u16string PublishedCommandLine(std::u16string_view commandLine);

// The value of "sfxpar" for a command line: the text after its first token with the
// blanks and tabs after that token removed; none when the line has no token. Takes the
// line as given (pass it through PublishedCommandLine first).
[[nodiscard]] std::optional<std::u16string> CommandParameters(std::u16string_view commandLine);

// Sets "sfxcmd" to the published command line and "sfxpar" to its parameters (left unset
// when the line has no token).
void SetCommandEnvironment(std::u16string_view commandLine, Environment& environment);

// A local time split into its parts, as the platform gives it.
struct LocalTimeParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The "sfxstime" text: year, month, day, hour, minute, second and millisecond as
// "%4d-%02d-%02d-%02d-%02d-%02d-%03d".
[[nodiscard]] std::u16string StartTimeText(const LocalTimeParts& time);

// Sets "sfxname" to modulePath and "sfxstime" to the start time.
void SetStartEnvironment(std::u16string_view modulePath, const LocalTimeParts& startTime,
                         Environment& environment);

}  // namespace tobrix
