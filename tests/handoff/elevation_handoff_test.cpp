// The hand-off block: every field at its offset, the cuts, the password protected for another
// process and never in the clear, a hostile block read within bounds, and the take-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sfx/elevation_handoff.h"
#include "sfx/environment.h"
#include "sfx/settings.h"

namespace tobrix {
namespace {

// A stand-in for the platform protection that changes every byte and remembers its scope.
std::uint32_t lastScope = 99;
std::uint32_t lastSize = 0;
// XOR with 0xA5 is its own inverse, so this one function can serve as both the protecting and the
// unprotecting call. It keeps only the most recent scope and size, so a check on them must come
// before another call overwrites them.
bool Flip(void* data, std::uint32_t size, std::uint32_t scope) {
  lastScope = scope;
  lastSize = size;
  auto* p = static_cast<std::uint8_t*>(data);
  for (std::uint32_t i = 0; i < size; ++i) p[i] ^= 0xA5;
  return true;
}
const MemoryProtectionCalls kFlip{&Flip, &Flip};

// Joins two bytes per character, low byte first, so E9 00 becomes U+00E9. It stops at the first
// NUL or after the given number of units, so a field without a terminator is returned at its full
// length.
std::u16string TextAt(const std::vector<std::uint8_t>& block, std::size_t offset, std::size_t units) {
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(block[offset + 2 * i] | (block[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

bool AllZero(const std::uint8_t* p, std::size_t n) { return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; }); }

class Handoff : public ::testing::Test {
 protected:
  // The recorded values are file-wide and outlast a test, so they are reset here. Otherwise a
  // scope left by an earlier test could satisfy a later check.
  void SetUp() override {
    lastScope = 99;
    lastSize = 0;
  }
  std::vector<std::uint8_t> Pack(std::u16string_view commandLine, const HandoffFolders& folders,
                                 std::u16string_view password) {
    // The store gets the fallback protection while the packing below gets kFlip. The recorded
    // scope and size therefore come from protecting the block's field, not from filling this
    // store.
    ProtectedPassword store(nullptr, MemoryProtectionCalls{});
    store.Set(password);
    std::vector<std::uint8_t> block(kHandoffSize, 0xEE);  // leftovers must not survive
    PackElevationHandoff(commandLine, folders, store, HandoffBlock(block.data(), kHandoffSize), nullptr, kFlip);
    return block;
  }
};

TEST_F(Handoff, FieldsSitAtTheirOffsets) {
  const HandoffFolders folders{u"C:\\Users\\a\\Startup", u"C:\\Users\\a\\Programs", u"C:\\Users\\a\\Desktop"};
  const std::vector<std::uint8_t> block =
      Pack(u"\"C:\\dl\\setup.exe\" -s1 \"-dC:\\Program Files\\App\"", folders, u"pw\u00e9");
  EXPECT_EQ(block[0], 0);  // not acknowledged
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(TextAt(block, 2, 8192), u"\"C:\\dl\\setup.exe\" -s1 \"-dC:\\Program Files\\App\"");
  EXPECT_EQ(TextAt(block, 16386, 2048), folders.startup);
  EXPECT_EQ(TextAt(block, 20482, 2048), folders.programs);
  EXPECT_EQ(TextAt(block, 24578, 2048), folders.desktop);
  // Between the texts and after them: zeros only, not what the buffer held before.
  const std::size_t commandEnd = 2 + 2 * 47;
  // The command line has 46 characters, and the 47th unit is its NUL, which TextAt has already
  // met. The zeros are checked from byte 96 up to the startup folder at 16386.
  EXPECT_TRUE(AllZero(block.data() + commandEnd, 16386 - commandEnd));
  const std::size_t desktopEnd = 24578 + 2 * folders.desktop.size();
  // The desktop folder has 18 characters, so this range starts at 24614 with the terminator itself
  // and ends where the password field begins.
  EXPECT_TRUE(AllZero(block.data() + desktopEnd, 28674 - desktopEnd));

  // The password field: the UTF-16 text with zeros up to 1,024 bytes, protected once, whole,
  // for another process.
  EXPECT_EQ(lastScope, static_cast<std::uint32_t>(ProtectScope::kCrossProcess));
  EXPECT_EQ(lastSize, 1024u);
  std::vector<std::uint8_t> field(block.begin() + 28674, block.end());
  ASSERT_EQ(field.size(), 1024u);
  const std::uint8_t plain[] = {'p', 0, 'w', 0, 0xE9, 0};
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The three characters take six bytes, low byte first. 'p' is 0x70 and must appear as 0xD5,
    // and from the seventh byte on the zero padding must appear as 0xA5, which shows that the
    // padding went through the protection too.
    const std::uint8_t expected = i < sizeof plain ? plain[i] : 0;
    ASSERT_EQ(field[i], expected ^ 0xA5) << "byte " << i;
  }
}

// Both spellings of the switch go, the bare one and the quoted one with a blank inside, each with
// one blank beside it. The switches around them keep their order.
TEST_F(Handoff, PasswordSwitchIsNeverWritten) {
  const std::vector<std::uint8_t> block =
      Pack(u"setup.exe -pSecret -s2 \"-pwith blank\" -dC:\\x", HandoffFolders{}, u"Secret");
  EXPECT_EQ(TextAt(block, 2, 8192), u"setup.exe -s2 -dC:\\x");
  const std::u16string_view secret = u"Secret";
  const auto* raw = reinterpret_cast<const char*>(block.data());
  // The search runs over raw bytes, so it finds the text at odd offsets as well. Both strings are
  // built with explicit lengths because every second byte of this text is zero and would end a C
  // string.
  const std::string needle(reinterpret_cast<const char*>(secret.data()), secret.size() * 2);
  EXPECT_EQ(std::string(raw, block.size()).find(needle), std::string::npos) << "the password in the clear";
}

TEST_F(Handoff, TextsAreCutToTheirFields) {
  // This makes 9006 characters for a field of 8192 units. One unit is kept for the NUL, so 8191
  // characters remain.
  const std::u16string longLine = u"x.exe " + std::u16string(9000, u'a');
  const std::u16string longFolder(3000, u'f');
  const std::vector<std::uint8_t> block = Pack(longLine, HandoffFolders{longFolder, u"", longFolder}, u"");
  EXPECT_EQ(TextAt(block, 2, 8192), longLine.substr(0, 8191));
  // The last unit of the command-line field is bytes 16384 and 16385, directly before the startup
  // folder. It must stay zero, or a reader looking for the NUL would run on into that folder.
  EXPECT_EQ(block[2 + 2 * 8191], 0);
  EXPECT_EQ(block[2 + 2 * 8191 + 1], 0);
  EXPECT_EQ(TextAt(block, 16386, 2048), longFolder.substr(0, 2047));
  EXPECT_EQ(TextAt(block, 20482, 2048), u"");  // the cut startup folder does not run on
  EXPECT_EQ(TextAt(block, 24578, 2048), longFolder.substr(0, 2047));
}

TEST_F(Handoff, TakeOverRoundTrip) {
  struct Case {
    std::u16string password;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"p", u"p"},
      {std::u16string(511, u'q'), std::u16string(511, u'q')},
      {std::u16string(600, u'r'), std::u16string(511, u'r')},
  };
  // The password goes in twice, as a switch in the command line and through the store, and only
  // the stored one may come out. With an empty password the switch is a bare -p, which must vanish
  // as well.
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> block =
        Pack(u"\"C:\\dl\\setup.exe\"  -s1 -p" + c.password + u" -sp/q", HandoffFolders{u"S", u"P", u"D"}, c.password);
    std::optional<ElevationHandoff> handoff = UnpackElevationHandoff(ConstHandoffBlock(block.data(), kHandoffSize));
    ASSERT_TRUE(handoff);
    SfxOptions options;
    MemoryEnvironment environment;
    TakeOverElevationHandoff(*handoff, options, environment, nullptr, kFlip);
    EXPECT_EQ(lastScope, static_cast<std::uint32_t>(ProtectScope::kCrossProcess));
    // The double blank after the program name survives here, so the line is not rebuilt from its
    // parts. sfxpar is the same text without the program name and the blanks that follow it.
    EXPECT_EQ(environment.Get(u"sfxcmd"), u"\"C:\\dl\\setup.exe\"  -s1 -sp/q");
    EXPECT_EQ(environment.Get(u"sfxpar"), u"-s1 -sp/q");
    EXPECT_EQ(options.userStartupFolder, u"S");
    EXPECT_EQ(options.userProgramsFolder, u"P");
    EXPECT_EQ(options.userDesktopFolder, u"D");
    // An empty password still fills its field with protected zeros, and after the take-over it
    // must count as not set rather than as a set password of length zero.
    EXPECT_EQ(options.processPassword.IsSet(), !c.expected.empty());
    char16_t plain[ProtectedPassword::kUnits];
    options.processPassword.Get(plain);
    EXPECT_EQ(std::u16string(plain), c.expected);
    EXPECT_TRUE(AllZero(handoff->password.data(), handoff->password.size())) << "the field is wiped";
  }
}

TEST_F(Handoff, HostileBlocksAreReadWithinTheirFields) {
  // No NUL anywhere: every text ends at its field's end, none runs into the next field.
  std::vector<std::uint8_t> block(kHandoffSize, 0x41);
  // The filler would otherwise stand in the acknowledgement byte too, and this block has to pass
  // as one not yet taken.
  block[0] = 0;
  std::optional<ElevationHandoff> handoff = UnpackElevationHandoff(ConstHandoffBlock(block.data(), kHandoffSize));
  ASSERT_TRUE(handoff);
  // Two filler bytes make one U+4141. Unpacking returns all 8192 units, without reserving one for
  // a terminator.
  EXPECT_EQ(handoff->commandLine, std::u16string(8192, u'\u4141'));
  EXPECT_EQ(handoff->folders.startup, std::u16string(2048, u'\u4141'));
  EXPECT_EQ(handoff->folders.desktop, std::u16string(2048, u'\u4141'));
  SfxOptions options;
  MemoryEnvironment environment;
  TakeOverElevationHandoff(*handoff, options, environment, nullptr, kFlip);
  // Unpacking gave 2048 characters, so the cut to 2047 belongs to the take-over.
  EXPECT_EQ(options.userDesktopFolder.size(), 2047u);  // a folder text holds 2047 characters
  char16_t plain[ProtectedPassword::kUnits];
  options.processPassword.Get(plain);
  // Unprotecting turns each 0x41 into 0xE4, so all 512 units are nonzero. Only 511 are kept, which
  // leaves room for the NUL that the string built from plain relies on.
  EXPECT_EQ(std::u16string(plain).size(), 511u);  // the field had no terminator

  // A block another copy has acknowledged already is not taken a second time.
  block[0] = 1;
  EXPECT_FALSE(UnpackElevationHandoff(ConstHandoffBlock(block.data(), kHandoffSize)));
}

TEST(ElevatedCopyParameters, Format) {
  EXPECT_EQ(ElevatedCopyParameters(u"C:\\Program Files\\App", u"/q /log x"),
            u"-el -s2 \"-dC:\\Program Files\\App\" \"-sp/q /log x\"");
  // The backslash before the closing quote is written once, not doubled, and empty parameters
  // still produce a quoted -sp.
  EXPECT_EQ(ElevatedCopyParameters(u"D:\\", u""), u"-el -s2 \"-dD:\\\" \"-sp\"");
  // The fixed text takes 18 characters, so an uncut result would have 20018. The length must stop
  // at 16943.
  EXPECT_EQ(ElevatedCopyParameters(std::u16string(20000, u'd'), u"").size(), 16943u);
}

}  // namespace
}  // namespace tobrix
