// The script passes: which pass consumes which command and block, the commands' effects
// on the options, and what each pass asks the front end to do.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sfx/environment.h"
#include "sfx/script.h"
#include "sfx/settings.h"

namespace tobrix {
namespace {

// Runs single script passes over short script texts with a fake front end, then compares the
// recorded calls and the option fields with the expected ones. The fixture ties the options, run
// state, environment and recorder into one context, so option changes from one pass are still
// there when the next one runs, while the list of calls is emptied before every Run. Several tests
// depend on that carry-over: PassPrepare has to run before PassDialog for SavePath and for the
// TempMode default of the silent mode. The loops over this table show which commands act in one
// pass only and which act in every pass.
constexpr ScriptPass kAllPasses[] = {PassPrepare, PassDialog, PassLicense, PassTempFolder,
                                     PassPresetup, PassDelete, PassShortcuts, PassSetup};

// Records what the passes ask for, as one line of text per call.
class RecordingActions : public ScriptActions {
 public:
  // Entries stand in call order, so comparing the whole list checks the sequence as well as the
  // contents. ProgramFilesFolder and TempPath answer without leaving an entry.
  std::vector<std::u16string> calls;
  // Reset this to act as a system that reports no such folder; a relative Path then stays as it
  // was written.
  std::optional<std::u16string> programFiles = u"C:\\Program Files";
  // Unset means nothing was saved. The query is recorded either way, so a test can tell "not
  // asked" from "asked and found nothing".
  std::optional<std::u16string> savedPath;
  std::set<std::u16string> existing;  // names CreateTempFolder finds taken
  std::optional<std::u16string> refused;  // a name CreateTempFolder fails to make
  bool answerYes = true;

  void SetTitle(std::u16string_view title) override { calls.push_back(u"title:" + std::u16string(title)); }
  void SetDestinationText(std::u16string_view folder) override { calls.push_back(u"dest:" + std::u16string(folder)); }
  void AddDestinationItem(std::u16string_view folder) override { calls.push_back(u"item:" + std::u16string(folder)); }
  // Not recorded, so the expected lists show only what the pass does with the answer.
  std::optional<std::u16string> ProgramFilesFolder() override { return programFiles; }
  std::optional<std::u16string> ReadSavedPath(std::u16string_view folder) override {
    calls.push_back(u"saved?" + std::u16string(folder));
    return savedPath;
  }
  std::u16string TempPath() override { return u"C:\\Temp"; }
  TempFolderResult CreateTempFolder(std::u16string_view path) override {
    // Recorded before the outcome is chosen, so names that turn out taken or refused appear in the
    // list too.
    calls.push_back(u"mkdir:" + std::u16string(path));
    // An unset optional equals no string, so without a refused name this test never matches. It
    // comes before the lookup in existing, so a name in both counts as failed.
    if (refused == path) return TempFolderResult::kFailed;
    return existing.count(std::u16string(path)) != 0 ? TempFolderResult::kExists : TempFolderResult::kCreated;
  }
  void DiscardTempFolder(std::u16string_view path) override { calls.push_back(u"rmdir:" + std::u16string(path)); }
  bool AskYesNo(std::u16string_view question, std::u16string_view caption) override {
    calls.push_back(u"ask:" + std::u16string(question) + u"|" + std::u16string(caption));
    return answerYes;
  }
  // The digit is built from one character, which is readable only for results 0 to 9; the same
  // holds for showState in RunSetupCommand.
  void EndDialog(int result) override { calls.push_back(u"end:" + std::u16string(1, char16_t(u'0' + result))); }
  void RunSetupCommand(std::u16string_view command, int showState, bool presetup) override {
    calls.push_back(std::u16string(presetup ? u"presetup:" : u"setup:") + std::u16string(1, char16_t(u'0' + showState)) +
                    u":" + std::u16string(command));
  }
  void DeleteFiles(std::u16string_view value) override { calls.push_back(u"delete:" + std::u16string(value)); }
  void MakeShortcut(const ShortcutFields& f) override {
    // Empty fields leave their bars in place, so a missing field stays visible: kind D, target
    // app.exe and no subfolder begin as "D|app.exe||".
    calls.push_back(u"shortcut:" + f.kind + u"|" + f.target + u"|" + f.subFolder + u"|" + f.description + u"|" +
                    f.linkName + u"|" + f.icon);
  }
};

// A fresh set of records for one script.
struct Fixture {
  SfxOptions options;
  SfxRunState runState;
  MemoryEnvironment environment;
  RecordingActions actions;
  // Must stay below the four members it is built from, because members are initialised in the
  // order of their declaration.
  ScriptContext context{options, runState, environment, actions};

  // The script is an optional: even an empty text counts as a script that is present. A test for
  // no script at all has to reset it afterwards.
  explicit Fixture(std::u16string_view script) { options.scriptText.emplace(script); }
  std::vector<std::u16string> Run(ScriptPass pass) {
    // Only the calls are cleared. Options and run state keep what earlier passes did, so a later
    // Run on the same fixture builds on them.
    actions.calls.clear();
    RunScriptPass(context, pass);
    return actions.calls;
  }
  // Unlike Run, this leaves the calls of all passes together in actions.calls; its users look only
  // at the options.
  void RunAll() {
    for (ScriptPass pass : kAllPasses) RunScriptPass(context, pass);
  }
};

using Calls = std::vector<std::u16string>;

TEST(ScriptPasses, EachCommandActsOnlyInItsPass) {
  // The lines stand in a different order from the passes, so a command acting by its place in the
  // script instead of by its pass would show up in the wrong row.
  Fixture f(
      u"Delete=*.old\r\n"
      u"Title=My Installer\r\n"
      u"Presetup=<HIDE>pre.exe\r\n"
      u"Setup=setup.exe /q\r\n"
      u"Shortcut=D, app.exe, , My App, App\r\n"
      u"TempMode\r\n");
  struct Expect {
    ScriptPass pass;
    Calls calls;
  };
  // An empty list is a check too: the pass must leave the front end alone. In the PassPresetup row
  // the 0 comes from <HIDE>, while Setup has no such prefix and gets 1. TempMode carries no
  // question here, so no "ask:" entry follows the folder.
  const Expect expected[] = {
      {PassPrepare, {}},
      {PassDialog, {u"title:My Installer"}},
      {PassLicense, {}},
      {PassTempFolder, {u"mkdir:C:\\Temp\\QalSFX0", u"dest:C:\\Temp\\QalSFX0"}},
      {PassPresetup, {u"presetup:0:pre.exe"}},
      {PassDelete, {u"delete:*.old"}},
      {PassShortcuts, {u"shortcut:D|app.exe||My App|App|"}},
      {PassSetup, {u"setup:1:setup.exe /q"}},
  };
  for (const Expect& e : expected) EXPECT_EQ(f.Run(e.pass), e.calls) << "pass " << e.pass;
  EXPECT_TRUE(f.options.hasSetupCommand);
  EXPECT_TRUE(f.options.tempMode);
}

TEST(ScriptPasses, NoCommentRunsNothing) {
  Fixture f(u"");
  // Takes away the script itself, which differs from the empty text the constructor stored.
  f.options.scriptText.reset();
  for (ScriptPass pass : kAllPasses) EXPECT_TRUE(f.Run(pass).empty());
  EXPECT_FALSE(f.options.introText);
}

TEST(ScriptPasses, KeywordsIgnoreCaseButNotBlanks) {
  // "Title =ignored" has the name "Title " with a blank, "; Title=comment" has the name "; Title",
  // and "Titles" is a longer word, so of the four title lines only TITLE=t counts.
  Fixture f(u"path=C:\\Data\r\nTITLE=t\r\nTitle =ignored\r\n; Title=comment\r\nSETUPCODE=-5\r\nTitles=x");
  // A Path without SavePath both shows the folder and adds it to the list, and asks for no saved
  // path.
  EXPECT_EQ(f.Run(PassDialog), (Calls{u"dest:C:\\Data", u"item:C:\\Data", u"title:t"}));
  EXPECT_EQ(f.options.destinationFolder, u"C:\\Data");
  EXPECT_EQ(f.options.setupCodeValue, -5);
}

TEST(ScriptPasses, SilentRules) {
  struct Case {
    std::u16string_view script;
    int afterDialog;
  };
  // Apart from 1, the last Silent line decides. Silent=15 gives 1 and not 15, and a value that is
  // no digit gives 2, the same as no value at all.
  const Case cases[] = {
      {u"Silent=1\r\nSilent=0", 1},  // 1 is final
      {u"Silent=2\r\nSilent=0", 0},
      {u"Silent", 2},
      {u"Silent=", 2},
      {u"Silent=15", 1},
      {u"Silent=7", 7},
      {u"Silent=x", 2},
      {u"TempMode\r\nSilent=0", 0},
      {u"Silent=0\r\nTempMode", 0},  // the TempMode default holds only in PassPrepare
  };
  for (const Case& c : cases) {
    Fixture f(c.script);
    f.Run(PassPrepare);
    f.Run(PassDialog);
    EXPECT_EQ(f.options.silentMode, c.afterDialog) << std::string(c.script.begin(), c.script.end());
  }
  // Stops after PassPrepare to see the intermediate value: TempMode has put 2 there in spite of
  // the Silent=0 line above it. In the loop, PassDialog then brings the same script to 0.
  Fixture tempFirst(u"Silent=0\r\nTempMode");
  tempFirst.Run(PassPrepare);
  EXPECT_EQ(tempFirst.options.silentMode, 2);

  Fixture fromCommandLine(u"Silent=0");
  // A mode of 1 that is already set before the pass is as final as one from the script, so
  // Silent=0 cannot lower it.
  fromCommandLine.options.silentMode = 1;
  fromCommandLine.Run(PassDialog);
  EXPECT_EQ(fromCommandLine.options.silentMode, 1);
}

TEST(ScriptPasses, OverwriteUpdateAndSetupCodeActInEveryPass) {
  struct Case {
    std::u16string_view script;
    bool overwriteAll, skipExisting, freshenOnly, updateOnly, setupCodeGiven;
    std::int32_t setupCodeValue;
  };
  // Overwrite=0 clears an earlier choice, but an unknown number such as 7 leaves it alone. Update
  // differs: U and F add up, while any other value or none clears both. SetupCode without a number
  // is marked as given and keeps 1000, and "12abc" is read up to its first non-digit.
  const Case cases[] = {
      {u"Overwrite", true, false, false, false, false, 1000},
      {u"Overwrite=1", true, false, false, false, false, 1000},
      {u"Overwrite=2", false, true, false, false, false, 1000},
      {u"Overwrite=2\r\nOverwrite=0", false, false, false, false, false, 1000},
      {u"Overwrite=2\r\nOverwrite=7", false, true, false, false, false, 1000},
      {u"Update=f", false, false, true, false, false, 1000},
      {u"Update=U\r\nUpdate=F", false, false, true, true, false, 1000},
      {u"Update=U\r\nUpdate=x", false, false, false, false, false, 1000},
      {u"Update=F\r\nUpdate", false, false, false, false, false, 1000},
      {u"SetupCode", false, false, false, false, true, 1000},
      {u"SetupCode=12abc", false, false, false, false, true, 12},
      {u"SetupCode=-5", false, false, false, false, true, -5},
  };
  for (const Case& c : cases) {
    for (ScriptPass pass : kAllPasses) {
      // A new fixture for each pass, so the effect must come from that pass alone and cannot be
      // left over from the one before.
      Fixture f(c.script);
      f.Run(pass);
      // The same expectations are checked once per pass, so a failure message needs the pass
      // number next to the script.
      const std::string label = std::string(c.script.begin(), c.script.end()) + " pass " + std::to_string(pass);
      EXPECT_EQ(f.options.overwriteAll, c.overwriteAll) << label;
      EXPECT_EQ(f.options.skipExisting, c.skipExisting) << label;
      EXPECT_EQ(f.options.freshenOnly, c.freshenOnly) << label;
      EXPECT_EQ(f.options.updateOnly, c.updateOnly) << label;
      EXPECT_EQ(f.options.setupCodeGiven, c.setupCodeGiven) << label;
      EXPECT_EQ(f.options.setupCodeValue, c.setupCodeValue) << label;
    }
  }
}

TEST(ScriptPasses, PathRules) {
  struct Case {
    std::u16string_view script;
    std::u16string destination;
  };
  // A plain relative name goes below Program Files, and a leading ".\" is dropped to keep the name
  // relative. The first Path that yields a folder wins: ".\" alone yields an empty one, so in the
  // last row the second line still applies.
  const Case cases[] = {
      {u"Path=MyApp", u"C:\\Program Files\\MyApp"},
      {u"Path=\"My App\"", u"C:\\Program Files\\My App"},
      {u"Path=.\\MyApp", u"MyApp"},
      {u"Path=.\\", u""},
      {u"Path=D:\\x", u"D:\\x"},
      {u"Path=\\x", u"\\x"},
      {u"Path=%TEMP%\\x", u"C:\\Temp\\x"},
      {u"Path=first\r\nPath=second", u"C:\\Program Files\\first"},
      {u"Path=.\\\r\nPath=second", u"C:\\Program Files\\second"},
  };
  for (const Case& c : cases) {
    Fixture f(c.script);
    // %TEMP% is expanded from this environment; the TempPath answer of the recorder plays no part
    // in PassDialog here.
    f.environment.Set(u"TEMP", u"C:\\Temp");
    f.Run(PassDialog);
    EXPECT_EQ(f.options.destinationFolder, c.destination) << std::string(c.script.begin(), c.script.end());
  }

  Fixture fromSwitch(u"Path=MyApp\r\nPath=Other");
  // A destination that is already set makes the pass skip the Path lines completely, including the
  // calls that would show or list a folder.
  fromSwitch.options.destinationFolder = u"E:\\given";
  EXPECT_TRUE(fromSwitch.Run(PassDialog).empty());
  EXPECT_EQ(fromSwitch.options.destinationFolder, u"E:\\given");

  Fixture noRegistry(u"Path=MyApp");
  noRegistry.actions.programFiles.reset();
  noRegistry.Run(PassDialog);
  EXPECT_EQ(noRegistry.options.destinationFolder, u"MyApp");

  Fixture otherPasses(u"Path=MyApp");
  for (ScriptPass pass : kAllPasses) {
    if (pass != PassDialog) otherPasses.Run(pass);
  }
  EXPECT_EQ(otherPasses.options.destinationFolder, u"");
}

TEST(ScriptPasses, SavePathShowsTheSavedFolderAndKeepsTheDefault) {
  // SavePath below Path still applies: PassPrepare marks it before PassDialog reads Path.
  Fixture f(u"Path=C:\\Apps\\Tool\r\nSavePath");
  f.actions.savedPath = u"D:\\Tool";
  f.Run(PassPrepare);
  EXPECT_TRUE(f.options.savePath);
  // The folder from Path is what the saved value is looked up by. The saved folder is only shown
  // and listed second; the option keeps the Path folder.
  EXPECT_EQ(f.Run(PassDialog),
            (Calls{u"saved?C:\\Apps\\Tool", u"dest:D:\\Tool", u"item:C:\\Apps\\Tool", u"item:D:\\Tool"}));
  EXPECT_EQ(f.options.destinationFolder, u"C:\\Apps\\Tool");

  // The saved folder equals the default, so it must be listed once and not twice. Here SavePath
  // also stands above Path, the other order from the case before.
  Fixture same(u"SavePath\r\nPath=C:\\Apps\\Tool");
  same.actions.savedPath = u"C:\\Apps\\Tool";
  same.Run(PassPrepare);
  EXPECT_EQ(same.Run(PassDialog), (Calls{u"saved?C:\\Apps\\Tool", u"dest:C:\\Apps\\Tool", u"item:C:\\Apps\\Tool"}));
}

TEST(ScriptPasses, TextJoinsValuesAndBlocks) {
  Fixture values(u"Text=Hello\r\nText=World");
  values.Run(PassDialog);
  EXPECT_EQ(values.options.introText, u"Hello<br>World");

  // Text without "=" opens a block. The line after "}" is read as a command again, which the
  // recorded title proves.
  Fixture block(u"Text\r\n{\r\nline 1\r\nline 2\r\n}\r\nTitle=T");
  EXPECT_EQ(block.Run(PassDialog), (Calls{u"title:T"}));
  EXPECT_EQ(block.options.introText, u"line 1\r\nline 2\r\n");

  Fixture open(u"Text\r\nTitle=inside\r\nmore");  // no "}": the block takes the rest
  // Title=inside belongs to the open block, so no title call may appear.
  EXPECT_TRUE(open.Run(PassDialog).empty());
  EXPECT_EQ(open.options.introText, u"Title=inside\r\nmore\r\n");

  // The "=" makes this a value and not the start of a block. The option must then hold an empty
  // string, while a script without Text leaves it unset.
  Fixture empty(u"Text=");
  empty.Run(PassDialog);
  EXPECT_EQ(empty.options.introText, u"");  // given, although empty

  Fixture none(u"Title=x");
  none.RunAll();
  EXPECT_FALSE(none.options.introText);
}

TEST(ScriptPasses, BlocksAreConsumedOnlyInTheirOwnPass) {
  // The value after License= is the title and the block below it is the text, so one command fills
  // two options.
  Fixture f(u"License=Terms\r\n{\r\nSetup=installer.exe\r\nText=in licence\r\n}\r\nTitle=after");
  EXPECT_EQ(f.Run(PassLicense), Calls{});
  EXPECT_EQ(f.options.licenseTitle, u"Terms");
  EXPECT_EQ(f.options.licenseText, u"Setup=installer.exe\r\nText=in licence\r\n");
  // In every other pass the block's lines are ordinary script lines.
  EXPECT_EQ(f.Run(PassSetup), (Calls{u"setup:1:installer.exe"}));
  EXPECT_EQ(f.Run(PassDialog), (Calls{u"title:after"}));
  EXPECT_EQ(f.options.introText, u"in licence");

  // No value, so the title stays unset; the block ends at once, so the text is set but empty.
  Fixture emptyLicence(u"License\r\n}");
  emptyLicence.Run(PassLicense);
  EXPECT_EQ(emptyLicence.options.licenseText, u"");
  EXPECT_FALSE(emptyLicence.options.licenseTitle);
}

TEST(ScriptPasses, SetupShowStates) {
  // The prefix in angle brackets is removed even if its word is unknown, which leaves state 1.
  // HIDE also wins after MAX in a list, and min in lower case gives 6. Without the closing ">"
  // nothing is taken off and the command is passed on whole.
  Fixture f(u"Setup=<HIDE>setup.exe /q\r\nSetup=<MAX,HIDE>x.exe\r\nSetup=<min>y.exe\r\nSetup=<MAX z.exe\r\n"
            u"Setup=<other>w.exe\r\nPresetup=prep.cmd");
  EXPECT_EQ(f.Run(PassSetup), (Calls{u"setup:0:setup.exe /q", u"setup:0:x.exe", u"setup:6:y.exe",
                                     u"setup:1:<MAX z.exe", u"setup:1:w.exe"}));
  EXPECT_EQ(f.Run(PassPresetup), (Calls{u"presetup:1:prep.cmd"}));
}

TEST(ScriptPasses, HasSetupCommandIsKnownAfterPassPrepare) {
  // Presetup alone is enough to set the flag; no Setup line is needed.
  Fixture f(u"Presetup=a.exe");
  f.Run(PassPrepare);
  EXPECT_TRUE(f.options.hasSetupCommand);
  Fixture g(u"Title=x");
  g.RunAll();
  EXPECT_FALSE(g.options.hasSetupCommand);
}

// The folder is created as its name is chosen, before the question: names already taken
// are skipped (never checked first and created later), a No removes the new folder.
TEST(ScriptPasses, TempModeFolderAndQuestion) {
  // The "@" separates the question from the caption.
  Fixture f(u"TempMode=Install now?@Setup");
  f.actions.existing = {u"C:\\Temp\\QalSFX0", u"C:\\Temp\\QalSFX1"};
  f.Run(PassPrepare);
  EXPECT_TRUE(f.options.tempMode);
  EXPECT_EQ(f.options.silentMode, 2);
  // The two taken names are tried first and cost one attempt each. The chosen folder is shown
  // before the question is asked.
  EXPECT_EQ(f.Run(PassTempFolder), (Calls{u"mkdir:C:\\Temp\\QalSFX0", u"mkdir:C:\\Temp\\QalSFX1",
                                          u"mkdir:C:\\Temp\\QalSFX2", u"dest:C:\\Temp\\QalSFX2",
                                          u"ask:Install now?|Setup"}));
  EXPECT_EQ(f.options.tempFolder, u"C:\\Temp\\QalSFX2");
  EXPECT_FALSE(f.runState.cancelRequested);

  // A comma separates the caption as well, and the two characters "\n" in the script become a real
  // line break in the question.
  Fixture no(u"TempMode=Go on?\\nReally,Question");
  no.actions.answerYes = false;
  // After a No the folder is removed first and the dialog ended after it; the option is emptied so
  // that nothing later uses a folder that is gone.
  EXPECT_EQ(no.Run(PassTempFolder), (Calls{u"mkdir:C:\\Temp\\QalSFX0", u"dest:C:\\Temp\\QalSFX0",
                                           u"ask:Go on?\nReally|Question", u"rmdir:C:\\Temp\\QalSFX0", u"end:1"}));
  EXPECT_EQ(no.options.tempFolder, u"");
  EXPECT_TRUE(no.runState.cancelRequested);

  Fixture quiet(u"TempMode=Install now?@Setup");
  // Silence from the command line suppresses the question only; the folder is still made and
  // shown.
  quiet.options.silentFromCommandLine = true;
  EXPECT_EQ(quiet.Run(PassTempFolder), (Calls{u"mkdir:C:\\Temp\\QalSFX0", u"dest:C:\\Temp\\QalSFX0"}));

  Fixture noQuestion(u"TempMode");
  EXPECT_EQ(noQuestion.Run(PassTempFolder), (Calls{u"mkdir:C:\\Temp\\QalSFX0", u"dest:C:\\Temp\\QalSFX0"}));
}

// A name that cannot be made for another reason than that it is taken ends the search:
// no folder, the failed name shown, nothing removed after a No.
TEST(ScriptPasses, TempModeFolderThatCannotBeMade) {
  Fixture f(u"TempMode=Install now?@Setup");
  f.actions.existing = {u"C:\\Temp\\QalSFX0"};
  f.actions.refused = u"C:\\Temp\\QalSFX1";
  f.actions.answerYes = false;
  // QalSFX2 is never tried, because a failure ends the search where a taken name would continue
  // it. There is no "rmdir:" entry, as no folder was made.
  EXPECT_EQ(f.Run(PassTempFolder), (Calls{u"mkdir:C:\\Temp\\QalSFX0", u"mkdir:C:\\Temp\\QalSFX1",
                                          u"dest:C:\\Temp\\QalSFX1", u"ask:Install now?|Setup", u"end:1"}));
  EXPECT_EQ(f.options.tempFolder, u"");
}

TEST(ScriptPasses, ShortcutAndDeleteLinesInOrder) {
  // The two kinds of line alternate, so each pass has to pick out its own and keep their order.
  // The quotes around "my app.exe" go while the -x behind them stays in the same field, and the
  // fields that were not written come out empty.
  Fixture f(u"Delete=a.txt\r\nShortcut=P, \"my app.exe\" -x, Tools\r\nDelete=sub\\*.*\r\nShortcut=T, run.cmd/q");
  EXPECT_EQ(f.Run(PassDelete), (Calls{u"delete:a.txt", u"delete:sub\\*.*"}));
  EXPECT_EQ(f.Run(PassShortcuts), (Calls{u"shortcut:P|my app.exe -x|Tools|||", u"shortcut:T|run.cmd/q||||"}));
}

}  // namespace
}  // namespace tobrix
