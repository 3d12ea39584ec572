// The command line: tokens, switches, the password kept out of published texts, the
// environment values and the final exit code with "SetupCode".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sfx/command_line.h"
#include "sfx/environment.h"
#include "sfx/settings.h"

namespace tobrix {
namespace {

// Feeds fixed command lines and exit codes through the tested functions and compares the results
// with tables. This helper drives NextCommandLineToken as a caller must: start at 0, hand each
// returned position back in, and stop when no position comes back. The token tests build on it,
// while parsing, publishing and the environment values are tested with whole lines. Rows that fill
// an options or environment object get a new one, so nothing set by one row reaches the next.
std::vector<std::u16string> Tokens(std::u16string_view line, std::size_t capacity = kCommandTokenCapacity) {
  std::vector<std::u16string> tokens;
  std::u16string token;
  std::optional<std::size_t> pos = 0;
  while ((pos = NextCommandLineToken(line, *pos, &token, capacity))) tokens.push_back(token);
  return tokens;
}

TEST(CommandLineTokens, QuotesBlanksAndTabs) {
  struct Case {
    std::u16string_view line;
    std::vector<std::u16string> tokens;
  };
  // The NUL row passes its length of 5 explicitly; a view made from the literal alone would
  // already end at the NUL, and the tokenizer's own stop there would go untested.
  const Case cases[] = {
      {u"", {}},
      {u" \t ", {}},
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"  lead   trail  ", {u"lead", u"trail"}},
      {u"\"C:\\Program Files\\x.exe\" -s2 \"-dC:\\Program Files\\App\"",
       {u"C:\\Program Files\\x.exe", u"-s2", u"-dC:\\Program Files\\App"}},
      {u"-d\"a b\"c", {u"-da bc"}},        // quotes inside a token only toggle
      {u"a\"\"b", {u"a\"b"}},              // two quotes give one, outside quotes
      {u"\"a\"\"b c\"", {u"a\"b c"}},      // ... and inside, without leaving the quoted run
      {u"\"unterminated quote", {u"unterminated quote"}},
      {u"C:\\dir\\ x", {u"C:\\dir\\", u"x"}},  // backslashes are ordinary characters
      {u"\"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},
      {std::u16string_view(u"a b\0c", 5), {u"a", u"b"}},  // the text ends at a NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens(c.line), c.tokens) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(CommandLineTokens, LongTokenIsCutAndConsumedWhole) {
  // The capacity counts a terminator, so 4 leaves room for three characters: abcdef yields abc,
  // and def is skipped instead of coming back as a token of its own.
  EXPECT_EQ(Tokens(u"abcdef gh", 4), (std::vector<std::u16string>{u"abc", u"gh"}));
  std::u16string token;
  const std::optional<std::size_t> end = NextCommandLineToken(u"  abc  ", 0, &token);
  ASSERT_TRUE(end);
  // Blanks fill positions 0 and 1 and the letters 2 to 4, so the end is 5. Going on from there
  // finds only blanks, which gives no position rather than an empty token.
  EXPECT_EQ(*end, 5u);  // the blank that ended the token
  EXPECT_FALSE(NextCommandLineToken(u"  abc  ", *end, &token));
}

// Get writes the readable password into a buffer of kUnits, which is then read up to its
// terminator, so options without a password compare equal to an empty text.
std::u16string PasswordOf(SfxOptions& options) {
  char16_t plain[ProtectedPassword::kUnits];
  options.processPassword.Get(plain);
  return std::u16string(plain);
}

TEST(ParseCommandLine, Switches) {
  struct Case {
    std::u16string_view line;
    std::u16string destination;
    int silentMode;
    bool silentFromCommandLine;
    std::u16string setupParameters;
    bool elevated;
    std::u16string password;
  };
  // Switch letters ignore case and the text right behind them is the value, so -sP/quiet gives
  // /quiet. The silent switch takes nothing, 1 or 2; -s3 therefore leaves the mode at 0. -el must
  // be the whole token, so -elx sets nothing. Unknown switches and plain words are passed over
  // without stopping the parse.
  const Case cases[] = {
      {u"prog.exe", u"", 0, false, u"", false, u""},
      {u"\"C:\\A B\\prog.exe\" -s2 \"-dC:\\Program Files\\App\"", u"C:\\Program Files\\App", 2, true, u"", false, u""},
      {u"prog /D:\\x", u":\\x", 0, false, u"", false, u""},  // the letter after "/" is D
      {u"prog -s", u"", 1, true, u"", false, u""},
      {u"prog -S1", u"", 1, true, u"", false, u""},
      {u"prog -s3", u"", 0, false, u"", false, u""},
      {u"prog -s2 -s", u"", 1, true, u"", false, u""},  // a later switch overrides
      {u"prog -sP/quiet", u"", 0, false, u"/quiet", false, u""},
      {u"prog \"-sp/a /b\"", u"", 0, false, u"/a /b", false, u""},
      {u"prog -el", u"", 0, false, u"", true, u""},
      {u"prog -EL", u"", 0, false, u"", true, u""},
      {u"prog -elx", u"", 0, false, u"", false, u""},
      {u"prog -psecret", u"", 0, false, u"", false, u"secret"},
      {u"prog \"-pa b\" -Pfinal", u"", 0, false, u"", false, u"final"},
      {u"-s2 -dX", u"X", 0, false, u"", false, u""},  // the first token is the program
      {u"prog -x -- / -1 plain", u"", 0, false, u"", false, u""},
  };
  for (const Case& c : cases) {
    SfxOptions options;
    ParseCommandLine(c.line, options);
    const std::string label(c.line.begin(), c.line.end());
    EXPECT_EQ(options.destinationFolder, c.destination) << label;
    EXPECT_EQ(options.silentMode, c.silentMode) << label;
    EXPECT_EQ(options.silentFromCommandLine, c.silentFromCommandLine) << label;
    EXPECT_EQ(options.setupParameters, c.setupParameters) << label;
    EXPECT_EQ(options.elevatedCopy, c.elevated) << label;
    EXPECT_EQ(PasswordOf(options), c.password) << label;
  }
}

TEST(ParseCommandLine, FolderSwitchesAreCutTo2047Characters) {
  SfxOptions options;
  const std::u16string folder(3000, u'f');
  // Each folder text is cut on its own, and the overlong first token does not keep the second
  // switch from being found.
  ParseCommandLine(u"prog -d" + folder + u" -sp" + folder, options);
  EXPECT_EQ(options.destinationFolder, folder.substr(0, 2047));
  EXPECT_EQ(options.setupParameters, folder.substr(0, 2047));
}

TEST(PublishedCommandLine, PasswordTokensAreRemovedAndTheRestKept) {
  struct Case {
    std::u16string_view line;
    std::u16string_view published;
  };
  // A removed token takes the blank before it along, while blanks after it stay. In the /Pone row,
  // -ptwo goes with its one leading blank, and the two blanks before -el remain. A token counts as
  // a password when its unquoted text starts with the switch, so "-pa b" goes as well, quotes
  // included.
  const Case cases[] = {
      {u"prog.exe", u"prog.exe"},
      {u"", u""},
      {u"prog -s2  \"-dC:\\A B\"\t-spx ", u"prog -s2  \"-dC:\\A B\"\t-spx "},  // unchanged
      {u"prog -psecret", u"prog"},
      {u"prog -s2 -psecret", u"prog -s2"},
      {u"prog -psecret -s2", u"prog -s2"},
      {u"prog -p\"a b\" -s", u"prog -s"},
      {u"prog \"-pa b\" -s", u"prog -s"},
      {u"prog /Pone -d\"C:\\x y\" -ptwo  -el", u"prog -d\"C:\\x y\"  -el"},
      {u"\"C:\\A\\-pkeep.exe\" -pgone", u"\"C:\\A\\-pkeep.exe\""},  // the program's name is no switch
      {u"prog -p", u"prog"},
      {u"prog x-p -sp1", u"prog x-p -sp1"},  // -sp is the setup-parameter switch
  };
  for (const Case& c : cases) {
    const std::u16string published = PublishedCommandLine(c.line);
    EXPECT_EQ(published, c.published) << std::string(c.line.begin(), c.line.end());
    // Looks for the password text itself, so a row whose expected value wrongly contained it would
    // still fail.
    EXPECT_EQ(published.find(u"secret"), std::u16string::npos);
  }
}

TEST(CommandEnvironment, SfxcmdAndSfxparCarryNoPassword) {
  struct Case {
    std::u16string_view line;
    std::u16string sfxcmd;
    // An empty text and no value are different results: a program name without parameters sets
    // sfxpar to an empty text, while a line of blanks has no program token and leaves sfxpar
    // unset.
    std::optional<std::u16string> sfxpar;
  };
  const Case cases[] = {
      {u"prog.exe", u"prog.exe", u""},
      {u"\"C:\\My App\\prog.exe\" \t -s2 -d\"C:\\x\"", u"\"C:\\My App\\prog.exe\" \t -s2 -d\"C:\\x\"",
       u"-s2 -d\"C:\\x\""},
      {u"prog -p\"my secret\" -s1", u"prog -s1", u"-s1"},
      {u"prog -s1 -psecret", u"prog -s1", u"-s1"},
      {u"  ", u"  ", std::nullopt},
  };
  for (const Case& c : cases) {
    MemoryEnvironment environment;
    // Both values come from the line without its password tokens. sfxcmd keeps the spacing after
    // the program's name, whereas sfxpar starts at the first parameter, so the blank, tab and
    // blank in the second row appear only in sfxcmd.
    SetCommandEnvironment(c.line, environment);
    EXPECT_EQ(environment.Get(u"sfxcmd"), c.sfxcmd);
    EXPECT_EQ(environment.Get(u"sfxpar"), c.sfxpar);
  }
}

TEST(CommandEnvironment, NameAndStartTime) {
  MemoryEnvironment environment;
  SetStartEnvironment(u"C:\\dl\\setup.exe", LocalTimeParts{2024, 7, 5, 9, 3, 2, 7}, environment);
  EXPECT_EQ(environment.Get(u"sfxname"), u"C:\\dl\\setup.exe");
  EXPECT_EQ(environment.Get(u"sfxstime"), u"2024-07-05-09-03-02-007");
  // The year is padded with a blank to four places, not with a zero, so 999 becomes " 999"; the
  // other fields are padded with zeros, as the 07 and 007 above show.
  EXPECT_EQ(StartTimeText(LocalTimeParts{999, 12, 31, 23, 59, 59, 999}), u" 999-12-31-23-59-59-999");
}

TEST(FinalExitCode, SetupCodeRules) {
  struct Case {
    std::uint32_t kept;
    bool given;
    std::int32_t value;
    bool seen;
    std::uint32_t maxCode;
    std::uint32_t expected;
  };
  // With SetupCode given and a setup code seen, the result is maxCode, plus the value if that is
  // positive: 1000 + 3 = 1003, and kept is dropped (2 with -4 and 3 gives 3). With none seen, a
  // negative value adds its size to kept, 1 + 5 = 6, and a positive one leaves kept alone. The
  // last row adds 10 to 0xFFFFFFFF, which wraps to 9.
  const Case cases[] = {
      {0, false, 1000, false, 0, 0},
      {9, false, 1000, true, 7, 9},        // without SetupCode the setup's code does not count
      {0, true, 1000, true, 3, 1003},
      {0, true, 0, true, 3, 3},
      {2, true, -4, true, 3, 3},           // a non-positive value keeps the setup's code
      {0, true, -1, false, 0, 1},
      {1, true, -5, false, 0, 6},
      {9, true, 1000, false, 0, 9},
      {255, true, 1000, false, 0, 255},
      {0, true, 10, true, 0xFFFFFFFFu, 9},  // 32-bit wrap-around
  };
  for (const Case& c : cases) {
    SfxOptions options;
    SfxRunState runState;
    options.setupCodeGiven = c.given;
    options.setupCodeValue = c.value;
    runState.setupExitCodeSeen = c.seen;
    runState.setupExitCodeMax = c.maxCode;
    EXPECT_EQ(FinalExitCode(c.kept, options, runState), c.expected)
        << c.kept << " " << c.given << " " << c.value << " " << c.seen << " " << c.maxCode;
  }
}

}  // namespace
}  // namespace tobrix
