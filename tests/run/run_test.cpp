// run_test.cpp - the run's decisions, driven through a recording presenter: how
// initialisation begins a run (introduction, silent modes, licence), the destination check,
// the end-of-run summary, and the answers the front end gives the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codec/protected_password.h"
#include "engine/error_reporter.h"
#include "engine/system_error.h"
#include "lang/language_block.h"
#include "lang/localized_strings.h"
#include "sfx/environment.h"
#include "sfx/run_presenter.h"
#include "sfx/settings.h"
#include "sfx/sfx_run.h"

namespace tobrix {
namespace {

namespace fs = std::filesystem;

// Gives the path in the form the run is compared against: every forward slash becomes a backslash,
// so "/tmp/a" turns into "\tmp\a". Expected paths go through here too, otherwise these comparisons
// would fail wherever the native separator is a slash.
std::u16string U16(const fs::path& path) {
  std::u16string text = path.u16string();
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// Records what the run shows and answers from fields the test sets.
class FakePresenter final : public RunPresenter {
 public:
  void SetTitle(std::u16string_view t) override { title = t; }
  void SetDestinationText(std::u16string_view f) override { destination = f; }
  void AddDestinationItem(std::u16string_view) override {}
  std::u16string DestinationText() override { return destination; }
  // Sets destinationDisabled whatever browse says. Nothing here clears it again, so a second run
  // in one test needs a new presenter state.
  void DisableDestination(bool browse) override {
    destinationDisabled = true;
    browseDisabled = browse;
  }
  void SetStartTexts(std::u16string_view button, std::u16string_view) override { startButton = button; }
  void SetDefaultButtonText(std::u16string_view text) override { defaultButton = text; }
  void ShowIntroduction(std::u16string_view html) override { introductions.emplace_back(html); }
  bool ShowLicense(const std::optional<std::u16string>&, std::u16string_view text) override {
    licenseShown = std::u16string(text);
    return acceptLicense;
  }
  void ClearMessages() override {}
  void AppendMessage(bool error, std::u16string_view text) override {
    (error ? errorLines : plainLines).emplace_back(text);
  }
  int ShowMessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    boxes.emplace_back(text);
    return boxAnswer;
  }
  void ExtractionStarted(std::u16string_view) override { extractionStarted = true; }
  void SetCurrentFile(std::u16string_view) override {}
  void SetProgress(int, std::uint64_t, std::uint64_t) override {}
  void PumpMessages() override {}
  // Takes scripted answers from the front, one per question. With none left it answers kReplaceNo,
  // which keeps an unscripted question from reading an empty vector and from looping on renames.
  int AskReplaceFile(std::u16string_view, std::uint64_t, std::uint64_t) override {
    ++replaceQuestions;
    int answer = replaceAnswers.empty() ? kReplaceNo : replaceAnswers.front();
    if (!replaceAnswers.empty()) replaceAnswers.erase(replaceAnswers.begin());
    return answer;
  }
  // An entry of nullopt plays a user who cancels the name prompt, and an exhausted list gives the
  // same answer.
  std::optional<std::u16string> AskNewName(std::u16string_view) override {
    std::optional<std::u16string> name = newNames.empty() ? std::nullopt : newNames.front();
    if (!newNames.empty()) newNames.erase(newNames.begin());
    return name;
  }
  // Counts the question even when it is refused. Without typedPassword it returns false and leaves
  // store untouched.
  bool AskPassword(std::u16string_view, ProtectedPassword& store) override {
    ++passwordQuestions;
    if (!typedPassword) return false;
    store.Set(*typedPassword);
    return true;
  }
  void EndDialog(int result) override { endResult = result; }

  // startButton begins as "Install" so that a test can tell whether the run replaced the text or
  // left it alone.
  std::u16string title, destination, startButton = u"Install", defaultButton, licenseShown;
  std::vector<std::u16string> introductions, plainLines, errorLines, boxes;
  bool destinationDisabled = false, browseDisabled = false, extractionStarted = false, acceptLicense = true;
  int boxAnswer = kBoxResultOk, replaceQuestions = 0, passwordQuestions = 0;
  std::optional<int> endResult;
  std::vector<int> replaceAnswers;
  std::vector<std::optional<std::u16string>> newNames;
  std::optional<std::u16string> typedPassword;
};

// Owns all the state that a run works on. Tests change options and presenter and read runState
// through these members, even after the run has been made.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working folder belongs to the whole process, so it is saved here and restored in
    // TearDown to keep one test from affecting the next.
    savedFolder_ = fs::current_path();
    root_ = fs::temp_directory_path() /
            ("tobrix-run-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same seed and test name give the same folder, so leftovers of an aborted earlier run
    // must go first.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // By default no module exists, so the run finds no script. Tests that need one call
    // UseModuleWithScript before Initialise.
    options.modulePath = U16(root_ / "missing-module.run");
    options.startFolder = U16(savedFolder_);
  }
  void TearDown() override {
    // Step out of root_ before deleting it: Windows refuses to remove a folder that is the current
    // one of a process.
    fs::current_path(savedFolder_);
    fs::remove_all(root_);
  }

  // A module whose "archive" is an empty ZIP carrying script as its comment.
  void UseModuleWithScript(const std::string& script) {
    fs::path module = root_ / "module.run";
    std::ofstream out(module, std::ios::binary);
    // These 21 bytes put the archive record at offset 21 instead of 0, as in a real module with an
    // archive appended.
    out << "MZ fake module image ";
    // The ZIP end record without its last field: four signature bytes, then 16 zero bytes that
    // declare no entries and no directory. The two-byte comment length follows separately.
    const unsigned char end[20] = {'P', 'K', 5, 6};
    out.write(reinterpret_cast<const char*>(end), sizeof end);
    // The length goes out low byte first: a script of 300 bytes writes 0x2C, then 0x01. Two bytes
    // hold at most 65535, so scripts must stay below that.
    out.put(static_cast<char>(script.size() & 0xFF));
    out.put(static_cast<char>(script.size() >> 8));
    out << script;
    // Closing flushes the stream, so the whole script is on disk before a run opens the module.
    out.close();
    options.modulePath = U16(module);
  }

  // The initialisers must keep the order of RunContext's members. Every run made in a test shares
  // the fixture's objects, so a second run sees what the first one left in them.
  SfxRun MakeRun() {
    return SfxRun(RunContext{options, runState, settings, reporter, environment, strings, presenter});
  }

  fs::path root_;
  fs::path savedFolder_;
  ErrorReporter reporter;
  SfxSettings settings;
  SfxOptions options;
  SfxRunState runState;
  MemoryEnvironment environment;
  LanguageText language;
  EnglishModuleStrings table;
  // Built from language and table, so it must stay declared after both: members are initialised in
  // declaration order.
  LocalStrings strings{language, table};
  FakePresenter presenter;
};

TEST_F(RunTest, WithoutCommentTheDefaultIntroductionSaysExtract) {
  SfxRun run = MakeRun();
  EXPECT_EQ(run.Initialise(), RunStart::kWaitForUser);
  EXPECT_EQ(presenter.startButton, u"Extract");
  ASSERT_EQ(presenter.introductions.size(), 1u);
  EXPECT_NE(presenter.introductions[0].find(u"Press <b>Extract</b>"), std::u16string::npos);
  // The Install wording must be gone, not merely joined by the Extract wording.
  EXPECT_EQ(presenter.introductions[0].find(u"Press <b>Install</b>"), std::u16string::npos);
}

TEST_F(RunTest, ScriptSetsTitleTextAndKeepsInstallTexts) {
  UseModuleWithScript("Title=My App\r\nText=Hello <b>you</b>\r\nSetup=setup.exe\r\n");
  SfxRun run = MakeRun();
  EXPECT_EQ(run.Initialise(), RunStart::kWaitForUser);
  EXPECT_EQ(presenter.title, u"My App");
  EXPECT_EQ(presenter.startButton, u"Install");  // a Setup command keeps the resource texts
  // Exactly one introduction: the script's text takes the place of the default one and is not
  // shown after it.
  ASSERT_EQ(presenter.introductions.size(), 1u);
  EXPECT_EQ(presenter.introductions[0], u"Hello <b>you</b>");
}

TEST_F(RunTest, SilentModesStartAtOnceAndShowNoIntroduction) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    // Assigned in place, so that what mode 1 recorded cannot decide the checks for mode 2.
    presenter = FakePresenter();
    options.silentMode = mode;
    SfxRun run = MakeRun();
    EXPECT_EQ(run.Initialise(), RunStart::kStartNow);
    EXPECT_TRUE(presenter.introductions.empty());
    // Both modes start at once, but only mode 2 locks the destination field.
    EXPECT_EQ(presenter.destinationDisabled, mode == 2);
  }
}

TEST_F(RunTest, DeclinedLicenseEndsTheRunAsCancelled) {
  UseModuleWithScript("License=Terms\r\n{\r\nYou agree.\r\n}\r\n");
  presenter.acceptLicense = false;
  SfxRun run = MakeRun();
  EXPECT_EQ(run.Initialise(), RunStart::kEnded);
  // The licence is what stands between the brace lines, with its line ending kept; "Terms" is not
  // part of it.
  EXPECT_EQ(presenter.licenseShown, u"You agree.\r\n");
  EXPECT_TRUE(runState.cancelRequested);
  EXPECT_EQ(run.Finish(), kExitCancelled);
}

TEST_F(RunTest, InaccessibleDestinationIsToldWithExitCodeOne) {
  // A plain file where a parent folder should be makes creating "sub" fail even for an
  // administrator, which missing permissions would not.
  std::ofstream(root_ / "a-file") << "x";
  std::u16string destination = U16(root_ / "a-file" / "sub");
  SfxRun run = MakeRun();
  (void)run.Initialise();
  EXPECT_EQ(run.PressDefault(destination), RunPressResult::kEnded);
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0], u"\"" + destination + u"\"\nfolder is not accessible");
  EXPECT_EQ(reporter.ExitCode(), kExitWarning);
  EXPECT_EQ(runState.messageCount, 1);
  EXPECT_FALSE(presenter.extractionStarted);
}

TEST_F(RunTest, FailedExtractionEndsWithTheSummaryAndClose) {
  // The module file does not exist: the engine reports that it cannot open it.
  std::u16string destination = U16(root_ / "dest with blank");
  SfxRun run = MakeRun();
  // Connects the engine's errors to the run, which passes them on to the presenter; errorLines is
  // checked below.
  reporter.SetOutput(&run);
  (void)run.Initialise();
  EXPECT_EQ(run.PressDefault(destination), RunPressResult::kWaitForClose);
  ASSERT_FALSE(presenter.plainLines.empty());
  EXPECT_EQ(presenter.plainLines[0], u"Extracting files to \"" + destination + u"\" folder");
  EXPECT_FALSE(presenter.errorLines.empty());
  EXPECT_EQ(reporter.ExitCode(), kExitCannotOpen);
  ASSERT_FALSE(presenter.boxes.empty());
  // rfind with position 0 can match only at the start, so this tests the prefix. The summary is
  // the last box, whatever was shown before it.
  EXPECT_EQ(presenter.boxes.back().rfind(u"Errors encountered while performing the operation", 0), 0u);
  EXPECT_EQ(presenter.defaultButton, u"Close");
  EXPECT_TRUE(fs::is_directory(root_ / "dest with blank"));
  // The same button now has its second meaning: the first press extracted, this one closes.
  EXPECT_EQ(run.PressDefault(destination), RunPressResult::kEnded);  // Close
}

TEST_F(RunTest, ReplaceAnswersFollowOptionsAndTheRenameLoop) {
  SfxRun run = MakeRun();
  // AskReplace writes the new name back into this buffer, so it needs room for a name longer than
  // the old one.
  char16_t path[2048] = u"dir\\old.txt";
  options.overwriteAll = true;
  EXPECT_EQ(run.AskReplace(path, 1, 0), kReplaceYes);
  options.overwriteAll = false;
  options.skipExisting = true;
  EXPECT_EQ(run.AskReplace(path, 1, 0), kReplaceNo);
  // The count matters because the fake answers kReplaceNo by itself: the skipExisting result alone
  // would not prove that nobody was asked.
  EXPECT_EQ(presenter.replaceQuestions, 0);
  options.skipExisting = false;
  // Rename, cancel the new name (asked again), then rename to new.txt.
  presenter.replaceAnswers = {kReplaceRename, kReplaceRename};
  // Traced: the first question gets rename, the name prompt is cancelled, the second question gets
  // rename, and the prompt gives new.txt. That makes two questions, and the new name replaces the
  // whole of dir\old.txt.
  presenter.newNames = {std::nullopt, std::u16string(u"new.txt")};
  EXPECT_EQ(run.AskReplace(path, 1, 0), kReplaceRename);
  EXPECT_EQ(std::u16string_view(path), u"new.txt");
  EXPECT_EQ(presenter.replaceQuestions, 2);
}

TEST_F(RunTest, PasswordIsAskedOnceAndKeptForTheProcess) {
  SfxRun run = MakeRun();
  ProtectedPassword store;
  presenter.typedPassword = u"secret";
  EXPECT_TRUE(run.RequestPassword(1, u"a.txt", store));
  EXPECT_TRUE(run.RequestPassword(1, u"b.txt", store));
  EXPECT_EQ(presenter.passwordQuestions, 1);
  char16_t plain[ProtectedPassword::kUnits];
  store.Get(plain);
  EXPECT_EQ(std::u16string_view(plain), u"secret");
  run.ForgetPassword();  // a wrong password: the next entry asks again
  // From here on the fake user cancels the password prompt, which cancels the whole run and not
  // just this entry.
  presenter.typedPassword.reset();
  EXPECT_FALSE(run.RequestPassword(1, u"c.txt", store));
  EXPECT_TRUE(runState.cancelRequested);
  // The refused request must not leave the earlier "secret" in the caller's store.
  EXPECT_FALSE(store.IsSet());
}

TEST_F(RunTest, EngineMessagesAreCountedUntilCancelAndNoteFilesInUse) {
  SfxRun run = MakeRun();
  // Set before the report, because the run reads the last system error to notice that a file is in
  // use.
  SetLastSystemError(SystemErrorOfKind(SystemErrorKind::kSharingViolation));
  run.ReportEngineMessage(u"Cannot create %s", u"x.txt");
  // Reporting must leave the last error as it was, so that the engine can still examine it
  // afterwards.
  EXPECT_EQ(GetLastSystemError(), SystemErrorOfKind(SystemErrorKind::kSharingViolation));
  ASSERT_EQ(presenter.errorLines.size(), 1u);
  EXPECT_EQ(presenter.errorLines[0], u"Cannot create x.txt");
  EXPECT_TRUE(runState.fileInUseSeen);
  run.ReportEngineMessage(u"", u"ignored");
  run.CountMessage();
  // Three calls give a count of two: the empty message is neither shown nor counted, while
  // CountMessage counts without showing a line.
  EXPECT_EQ(runState.messageCount, 2);
  // After a cancel, further messages are dropped: both the shown lines and the count stay as they
  // were.
  runState.cancelRequested = true;
  run.ReportEngineMessage(u"Checksum error in %s", u"y");
  EXPECT_EQ(presenter.errorLines.size(), 1u);
  EXPECT_EQ(runState.messageCount, 2);
}

#ifndef _WIN32
// TempMode's folder under $TMPDIR: made private as its name is chosen, a taken name is
// skipped and survives, the folder goes at the end; one that cannot be made stops the run
// before anything is written. (The Windows side runs end to end under Wine.)
class TempModeRunTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    const char* old = getenv("TMPDIR");
    // Copied at once, since setenv may invalidate the pointer from getenv. An unset variable stays
    // nullopt, which TearDown tells apart from an empty one.
    if (old != nullptr) savedTmp_ = old;
    fs::create_directories(root_ / "tmp");
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    UseModuleWithScript("TempMode\r\n");
  }
  void TearDown() override {
    if (savedTmp_) {
      setenv("TMPDIR", savedTmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    RunTest::TearDown();
  }
  std::optional<std::string> savedTmp_;
};

TEST_F(TempModeRunTest, FolderIsMadeAtOnceAndRemovedAtTheEnd) {
  // Someone else's folder and a link stand under the first two names.
  fs::create_directories(root_ / "tmp" / "QalSFX0");
  fs::permissions(root_ / "tmp" / "QalSFX0", fs::perms::all);
  std::ofstream(root_ / "tmp" / "QalSFX0" / "planted.txt") << "x";
  // The link's target does not exist. A check that follows links would take the name for free, and
  // creating through it would make "elsewhere"; the last expectation rules that out.
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "tmp" / "QalSFX1");
  SfxRun run = MakeRun();
  EXPECT_EQ(run.Initialise(), RunStart::kStartNow);
  const fs::path made = root_ / "tmp" / "QalSFX2";
  EXPECT_EQ(options.tempFolder, U16(made));
  EXPECT_EQ(presenter.destination, U16(made));
  // Made during initialisation, before the user can start anything.
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(made)));
  // Only the owner may read, write or enter the folder; group and others get nothing.
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::mask, fs::perms::owner_all);
  (void)run.Finish();
  // symlink_status does not follow links, so even a dangling link left under this name would fail
  // the check.
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  EXPECT_TRUE(fs::exists(root_ / "tmp" / "QalSFX0" / "planted.txt"));
  EXPECT_TRUE(fs::is_symlink(root_ / "tmp" / "QalSFX1"));
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

TEST_F(TempModeRunTest, FolderThatCannotBeMadeStopsTheRun) {
  // The parent itself is missing, so no numbered name below it can be created.
  setenv("TMPDIR", (root_ / "no such folder").c_str(), 1);
  SfxRun run = MakeRun();
  EXPECT_EQ(run.Initialise(), RunStart::kStartNow);
  // Left empty because no folder was made, although the destination still shows the first name
  // tried. Initialise returns kStartNow all the same; the failure surfaces at the press.
  EXPECT_EQ(options.tempFolder, u"");
  const std::u16string shown = U16(root_ / "no such folder" / "QalSFX0");
  EXPECT_EQ(presenter.destination, shown);
  EXPECT_EQ(run.PressDefault(presenter.destination), RunPressResult::kEnded);
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0], u"\"" + shown + u"\"\nfolder is not accessible");
  EXPECT_FALSE(presenter.extractionStarted);
  EXPECT_EQ(run.Finish(), kExitWarning);
}
#endif

}  // namespace
}  // namespace tobrix
