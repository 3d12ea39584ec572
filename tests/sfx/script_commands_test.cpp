// The commands' values taken apart: setup show states, the TempMode question, Path
// resolution, SetupCode numbers, shortcut targets and link names, delete patterns and the
// saved-path value name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sfx/script.h"

namespace tobrix {
namespace {

// Runs tables of script values through the functions that take them apart, covering the normal
// forms, malformed ones and the length limits. Only the shortcut target split asks about files,
// and it does so through a PathProbe, which a map answers here. A link's path is built in steps:
// ShortcutFieldsOf splits the value, ShortcutLinkFolder adds the subfolder and ShortcutLinkPath
// adds the name. Narrow serves failure messages only; it converts unit by unit, which is enough
// for ASCII text.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(ScriptCommands, SetupShowStatePrefix) {
  struct Case {
    std::u16string_view value;
    int showState;
    std::u16string command;
  };
  // Among several words in the prefix the last known one wins, whatever its case, and unknown
  // words are skipped: <MIN,bogus> stays minimized. The prefix counts only if it starts at the
  // first character and is closed by ">"; otherwise the whole value, "<" included, is the command.
  const Case cases[] = {
      {u"setup.exe /q", kShowNormal, u"setup.exe /q"},
      {u"<HIDE>setup.exe /q", kShowHide, u"setup.exe /q"},
      {u"<MAX,HIDE>x.exe", kShowHide, u"x.exe"},
      {u"<hide, max>x.exe", kShowMaximized, u"x.exe"},
      {u"<MIN,bogus>x.exe", kShowMinimized, u"x.exe"},
      {u"<>x.exe", kShowNormal, u"x.exe"},
      {u"<HIDE x.exe", kShowNormal, u"<HIDE x.exe"},
      {u" <HIDE>x.exe", kShowNormal, u" <HIDE>x.exe"},
      {u"", kShowNormal, u""},
  };
  for (const Case& c : cases) {
    const SetupCommandText parsed = ParseSetupCommand(c.value);
    EXPECT_EQ(parsed.showState, c.showState) << Narrow(c.value);
    EXPECT_EQ(parsed.command, c.command) << Narrow(c.value);
  }
}

TEST(ScriptCommands, TempModeQuestionAndCaption) {
  struct Case {
    std::u16string_view value;
    std::u16string question;
    std::u16string caption;
  };
  const Case cases[] = {
      {u"Install now?@Setup", u"Install now?", u"Setup"},
      {u"Install now?,Setup", u"Install now?", u"Setup"},
      {u"Install now?", u"Install now?", u""},
      {u"Ask@", u"Ask@", u""},  // nothing after "@": the fields decide
      {u"a@b,c", u"a@b", u"c"},  // a comma turns the "@" form off
      {u"Line\\nbreak \\\\ and \\x@Cap", u"Line\nbreak \\ and \\x", u"Cap"},
      {u"\"Go, now?\",Cap", u"Go, now?", u"Cap"},
  };
  for (const Case& c : cases) {
    const TempModeQuestion q = ParseTempModeQuestion(c.value);
    EXPECT_EQ(q.question, c.question) << Narrow(c.value);
    EXPECT_EQ(q.caption, c.caption) << Narrow(c.value);
  }
  // Question and caption have separate limits, so 3000 and 600 characters shrink to 2047 and 511,
  // and cutting the question does not lose the caption.
  const TempModeQuestion cut = ParseTempModeQuestion(std::u16string(3000, u'q') + u"@" + std::u16string(600, u'c'));
  EXPECT_EQ(cut.question.size(), 2047u);
  EXPECT_EQ(cut.caption.size(), 511u);
}

TEST(ScriptCommands, DefaultPathResolution) {
  const std::optional<std::u16string> pf = u"C:\\Program Files";
  struct Case {
    std::u16string value;
    // An unset and an empty Program Files folder act alike: the value is used as it stands, with
    // no backslash put before it.
    std::optional<std::u16string> programFiles;
    std::optional<std::u16string> result;
  };
  const Case cases[] = {
      {u"MyApp", pf, u"C:\\Program Files\\MyApp"},
      {u"MyApp", u"C:\\PF\\", u"C:\\PF\\MyApp"},
      {u"MyApp", std::nullopt, u"MyApp"},
      {u"MyApp", u"", u"MyApp"},
      {u".\\MyApp", pf, u"MyApp"},
      {u".\\", pf, std::nullopt},
      {u"D:\\x", pf, u"D:\\x"},
      {u"\\x", pf, u"\\x"},
      {u"\\\\srv\\share\\x", pf, u"\\\\srv\\share\\x"},
      {u"\"D:\\x y\"", pf, u"D:\\x y"},
      {u"D:\\x\"\"", pf, u"D:\\x\""},  // only one closing quote goes
      {std::u16string(2047, u'a'), std::nullopt, std::u16string(2047, u'a')},
      {std::u16string(2048, u'a'), std::nullopt, std::nullopt},
      {u"\"" + std::u16string(2047, u'a'), std::nullopt, std::u16string(2047, u'a')},
      {std::u16string(2029, u'a'), pf, u"C:\\Program Files\\" + std::u16string(2029, u'a')},
      {std::u16string(2030, u'a'), pf, std::nullopt},  // would not fit below Program Files
  };
  for (const Case& c : cases) {
    // The label shows at most 40 characters, so a failing row of two thousand letters stays
    // readable.
    EXPECT_EQ(ResolveDefaultPath(c.value, c.programFiles), c.result) << Narrow(c.value.substr(0, 40));
  }
}

TEST(ScriptCommands, SetupCodeNumbers) {
  // Digits are read up to the first other character, with an optional minus in front. Leading
  // blanks are not skipped, so " 5" gives 0, and 4294967296 is 2 to the power 32, whose low 32
  // bits are 0.
  const std::pair<std::u16string_view, std::int32_t> cases[] = {
      {u"-5", -5}, {u"12abc", 12}, {u"abc", 0}, {u"-", 0}, {u" 5", 0}, {u"0", 0},
      {u"2147483647", 2147483647}, {u"4294967296", 0},  // wraps at 32 bits
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(ParseSetupCode(text), number) << Narrow(text);
}

// A small fake file system for the shortcut target rules.
PathProbe ProbeOf(std::map<std::u16string, PathKind> entries) {
  // The map is moved into the lambda, so the probe owns its entries and stays valid after ProbeOf
  // returns.
  return [entries = std::move(entries)](std::u16string_view path) {
    const auto it = entries.find(std::u16string(path));
    return it == entries.end() ? PathKind::kMissing : it->second;
  };
}

TEST(ShortcutCommand, TargetAndArguments) {
  const PathProbe probe = ProbeOf({{u"app.exe", PathKind::kFile},
                                   {u"run.cmd", PathKind::kFile},
                                   {u"my app.exe", PathKind::kFile},
                                   {u"my app.exe -x", PathKind::kFile},
                                   {u"tools", PathKind::kFolder},
                                   {u"a b", PathKind::kFile}});
  struct Case {
    std::u16string_view field;
    std::u16string target;
    std::u16string arguments;
  };
  // An unquoted field is tried whole first, then split at blanks or "/" where the left part is an
  // existing file. For "a b c", a is missing and a b is a file, so c becomes the arguments. Blanks
  // at the split are dropped, but a "/" stays with the arguments. A quoted target is split at its
  // closing quote even if the probe does not know the file, and its arguments keep their leading
  // blank.
  const Case cases[] = {
      {u"app.exe", u"app.exe", u""},
      {u"app.exe -x", u"app.exe", u"-x"},
      {u"app.exe    -x -y", u"app.exe", u"-x -y"},
      {u"run.cmd/q", u"run.cmd", u"/q"},
      {u"my app.exe -x", u"my app.exe -x", u""},       // an existing file is taken whole
      {u"my app.exe -y", u"my app.exe", u"-y"},
      {u"a b c", u"a b", u"c"},                        // the last splitting position wins
      {u"tools /x", u"tools /x", u""},                 // a folder does not split
      {u"missing.exe -x", u"missing.exe -x", u""},
      {u"\"C:\\My App\\a.exe\" -x", u"C:\\My App\\a.exe", u" -x"},
      {u"\"C:\\unclosed", u"C:\\unclosed", u""},
  };
  for (const Case& c : cases) {
    const ShortcutTarget t = SplitShortcutTarget(c.field, probe);
    EXPECT_EQ(t.target, c.target) << Narrow(c.field);
    EXPECT_EQ(t.arguments, c.arguments) << Narrow(c.field);
  }
}

TEST(ShortcutCommand, FoldersAndLinkNames) {
  // The first letter decides, in either case, so programs counts as P; an empty kind falls back to
  // the desktop.
  EXPECT_EQ(ShortcutFolderOf(u"P"), ShortcutFolder::kPrograms);
  EXPECT_EQ(ShortcutFolderOf(u"programs"), ShortcutFolder::kPrograms);
  EXPECT_EQ(ShortcutFolderOf(u"t"), ShortcutFolder::kStartup);
  EXPECT_EQ(ShortcutFolderOf(u"D"), ShortcutFolder::kDesktop);
  EXPECT_EQ(ShortcutFolderOf(u""), ShortcutFolder::kDesktop);

  // The order is kind, target, subfolder, description, link name, icon. An empty place between
  // commas must stay, or the later fields would move up.
  const ShortcutFields desk = ShortcutFieldsOf(u"D, app.exe, , My App, App");
  EXPECT_EQ(desk.description, u"My App");
  EXPECT_EQ(ShortcutLinkPath(ShortcutLinkFolder(u"C:\\Users\\u\\Desktop", desk.subFolder), desk),
            u"C:\\Users\\u\\Desktop\\App.lnk");

  const ShortcutFields programs = ShortcutFieldsOf(u"P, app.exe -x, Tools");
  // With no link name given, the last part of the target field is used, arguments included, and
  // .lnk is appended.
  EXPECT_EQ(ShortcutLinkPath(ShortcutLinkFolder(u"C:\\Start\\Programs\\", programs.subFolder), programs),
            u"C:\\Start\\Programs\\Tools\\app.exe -x.lnk");

  const ShortcutFields named = ShortcutFieldsOf(u"D, bin\\tool.exe, , , sub\\Name.LNK, tool.ico");
  EXPECT_EQ(named.icon, u"tool.ico");
  EXPECT_EQ(ShortcutLinkPath(u"S\\", named), u"S\\Name.LNK");
  const ShortcutFields fromTarget = ShortcutFieldsOf(u"D, bin\\tool.exe");
  EXPECT_EQ(ShortcutLinkPath(u"S\\", fromTarget), u"S\\tool.exe.lnk");
}

TEST(ShortcutCommand, WorkingFolder) {
  // The folder of a file in a root keeps its backslash, because C: alone means the current folder
  // of that drive and not its root.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"C:\\App\\bin\\app.exe", u"C:\\App\\bin"},
      {u"C:\\app.exe", u"C:\\"},
      {u"\\app.exe", u"\\"},
      {u"\\\\srv\\share\\app.exe", u"\\\\srv\\share"},
  };
  for (const auto& [target, folder] : cases) EXPECT_EQ(ShortcutWorkingFolder(target), folder) << Narrow(target);
}

TEST(DeleteCommand, PatternAndRootGuard) {
  struct Case {
    std::u16string_view folder;
    std::u16string_view value;
    std::u16string pattern;
    bool stopAtFolders;
  };
  // The guard is set when a wildcard meets a root, be it a drive or a network share with or
  // without a closing backslash; a folder below the share needs none. C: is joined without a
  // backslash, since C:\a? would name the drive's root instead of its current folder.
  const Case cases[] = {
      {u"C:\\App", u"*.tmp", u"C:\\App\\*.tmp", false},
      {u"C:\\App\\", u"old", u"C:\\App\\old", false},
      {u"C:\\", u"*.tmp", u"C:\\*.tmp", true},
      {u"C:\\", u"old.txt", u"C:\\old.txt", false},  // no wildcard: no guard needed
      {u"C:", u"a?", u"C:a?", true},
      {u"\\\\srv\\share", u"*", u"\\\\srv\\share\\*", true},
      {u"\\\\srv\\share\\", u"*", u"\\\\srv\\share\\*", true},
      {u"\\\\srv\\share\\dir", u"*", u"\\\\srv\\share\\dir\\*", false},
  };
  for (const Case& c : cases) {
    const DeletePlan plan = PlanDelete(c.folder, c.value);
    EXPECT_EQ(plan.pattern, c.pattern) << Narrow(c.folder);
    EXPECT_EQ(plan.stopAtFolders, c.stopAtFolders) << Narrow(c.folder);
  }
  // The number and .tmp go behind the full old name, so the fallback name lies in the same folder.
  EXPECT_EQ(DeleteFallbackName(u"C:\\App\\in use.dll", 0), u"C:\\App\\in use.dll.0.tmp");
  EXPECT_EQ(PlanDelete(u"C:\\App", std::u16string(3000, u'x')).pattern.size(), 2047u);
}

TEST(SavedPath, ValueName) {
  EXPECT_EQ(SavedPathValueName(u"C:\\Program Files\\App"), u"C%%Program Files%App");
  EXPECT_EQ(SavedPathValueName(u"C:\\Apps\\Tool"), u"C%%Apps%Tool");
  EXPECT_EQ(SavedPathValueName(u"\\\\srv/share"), u"%%srv%share");
  EXPECT_EQ(SavedPathValueName(std::u16string(3000, u'a')).size(), 2047u);
}

}  // namespace
}  // namespace tobrix
