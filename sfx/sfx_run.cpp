// sfx_run.cpp - one run of the self-extractor as portable steps (see sfx_run.h).
#include "sfx/sfx_run.h"

#include <new>

#include "codec/protected_password.h"
#include "codec/wipe_memory.h"
#include "engine/archive_locator.h"
#include "engine/disk_file.h"
#include "engine/error_reporter.h"
#include "engine/extractor.h"
#include "engine/system_error.h"
#include "lang/localized_strings.h"
#include "sfx/environment.h"
#include "sfx/run_platform.h"
#include "sfx/run_presenter.h"
#include "sfx/settings.h"
#include "sfx/setup_launch.h"
#include "support/file_system.h"
#include "support/format.h"
#include "support/path_links.h"
#include "support/path_utils.h"
#include "support/system_random.h"
#include "support/text_buffer.h"

namespace tobrix {
namespace {

// String numbers of the texts a run shows.
enum : int {
  kStrExtracting = 101,
  kStrSkipping = 102,
  kStrExtractingFrom = 141,
  kStrClose = 144,
  kStrError = 150,
  kStrErrorsSummary = 151,
  kStrNotAccessible = 154,
  kStrSomeNotCreated = 160,
  kStrRestartHint = 161,
  kStrCorrupt = 162,
  // ShowDefaultIntroduction walks the whole range from here to kStrIntroLast, so the numbers
  // between that have no name here are loaded and shown as well.
  kStrIntroInstall = 170,
  kStrIntroExtract = 171,
  kStrIntroLast = 176,
  kStrToFolder = 185,
  kStrToTempFolder = 186,
  kStrExtractButton = 190,
  kStrExtractionProgress = 191,
  kStrPause = 230,
};

// One less than kFolderCapacity. PressDefault cuts a longer destination to this length without a
// message.
constexpr std::size_t kDestinationLimit = 2047;
constexpr std::size_t kMessageCapacity = 5120;
constexpr std::size_t kEngineMessageCapacity = 4096;
constexpr std::size_t kSummaryCapacity = 512;

}  // namespace

SfxRun::SfxRun(RunContext context) noexcept : context_(context) {}

// ---------------------------------------------------------------------------------------
// Initialisation

RunStart SfxRun::Initialise() {
  SfxOptions& options = context_.options;
  SfxRunState& state = context_.runState;
  RunPresenter& presenter = context_.presenter;

  presenter.SetDestinationText(!options.destinationFolder.empty() ? std::u16string_view(options.destinationFolder)
                                                                  : std::u16string_view(CurrentFolder()));
  state.messageWindowShown = false;
  // Cleared before the read, so that hadComment_ below tells about this archive alone.
  options.scriptText.reset();
  if (auto comment = ReadArchiveComment(options.modulePath, context_.reporter)) {
    options.scriptText = std::move(comment->text);
  }
  // Kept in a member because AbortExtraction still needs the answer later in the run.
  hadComment_ = options.scriptText.has_value();
  if (hadComment_) RunPass(PassPrepare);
  // Tested after PassPrepare, so a hasSetupCommand set by that pass already counts; with a setup
  // command the presenter keeps its own start texts.
  if (!options.hasSetupCommand) {
    std::u16string button = LocalString(kStrExtractButton);
    std::u16string label = LocalString(kStrExtractionProgress);
    presenter.SetStartTexts(button, label);
  }
  if (hadComment_) {
    RunPass(PassDialog);
    textGiven_ = options.introText.has_value();
    if (options.introText && options.silentMode == kNotSilent) {
      presenter.ShowIntroduction(*options.introText);
      options.introText->clear();
      options.introText->shrink_to_fit();
    }
    if (options.silentMode != kSilentHidden) {
      presenter.BringToForeground();
      // An elevated copy is started from PressDefault, after the starting process has been through
      // Initialise, so the copy doesn't ask for the licence again.
      if (!options.elevatedCopy) {
        RunPass(PassLicense);
        if (options.licenseText) {
          bool accepted = presenter.ShowLicense(options.licenseTitle, *options.licenseText);
          options.licenseText.reset();
          options.licenseTitle.reset();
          if (!accepted) {
            // This flag makes Finish turn an exit code of success into kExitCancelled; without it
            // a declined licence would look like a successful run.
            state.cancelRequested = true;
            EndDialog(1);
            return RunStart::kEnded;
          }
        }
      }
    }
    RunPass(PassTempFolder);
    // The pass is handed this object and can end the dialog through it. EndDialog leaves its trace
    // in dialogEnded_, and the run must not start after that.
    if (dialogEnded_) return RunStart::kEnded;
  }
  if (!state.messageWindowShown && !textGiven_ && options.silentMode == kNotSilent) ShowDefaultIntroduction();
  if (options.silentMode == kSilentVisible || options.tempMode) presenter.DisableDestination(options.tempMode);
  // Every mode other than kNotSilent starts at once, including the script's values 3 to 9, unless
  // a cancel has been requested.
  if (options.silentMode != kNotSilent && !state.cancelRequested) return RunStart::kStartNow;
  return RunStart::kWaitForUser;
}

void SfxRun::ShowDefaultIntroduction() {
  std::u16string text;
  // Exactly one of the first two texts is used: the install text with a setup command, the extract
  // text without. Each piece is preceded by a blank, so the result begins with one.
  for (int number = kStrIntroInstall; number <= kStrIntroLast; ++number) {
    if (number == kStrIntroExtract && context_.options.hasSetupCommand) continue;
    if (number == kStrIntroInstall && !context_.options.hasSetupCommand) continue;
    text += u' ';
    text += LocalString(number);
  }
  context_.presenter.ShowIntroduction(text);
}

void SfxRun::RunPass(ScriptPass pass) {
  // The context is built anew for each pass and refers back to this object, which is how a pass
  // reaches operations such as RunSetupCommand, DeleteFiles and MakeShortcut.
  ScriptContext script{context_.options, context_.runState, context_.environment, *this, &context_.reporter};
  RunScriptPass(script, pass);
}

// ---------------------------------------------------------------------------------------
// The default button

RunPressResult SfxRun::PressDefault(std::u16string_view destinationText) {
  SfxOptions& options = context_.options;
  SfxRunState& state = context_.runState;
  RunPresenter& presenter = context_.presenter;
  std::u16string destination(destinationText.substr(0, std::min(destinationText.size(), kDestinationLimit)));

  // The button has become a close button, armed by EndOfRun or AbortExtraction. This test must
  // precede all other work, or the press would start a second extraction.
  if (state.closeArmed) {
    if (state.engineAborted) state.cancelRequested = true;
    EndDialog(1);
    return RunPressResult::kEnded;
  }
  if (state.engineAborted) {
    state.cancelRequested = true;
    return EndOfRun();
  }

  // Clears what stands in the message area, such as an introduction, but keeps it once a message
  // has been counted, so the user can still read it.
  if (state.messageCount == 0) presenter.ClearMessages();
  if (options.tempMode) {
    AppendMessage(false, LocalString(kStrToTempFolder));
  } else {
    std::u16string shown = destination;
    bool quoted = shown.size() >= 2 && shown.front() == u'"' && shown.back() == u'"';
    // Quotes are added for display only: C:\My App is shown as "C:\My App", while destination
    // itself stays unquoted for the steps below.
    if (shown.find(u' ') != std::u16string::npos && !quoted) shown = u"\"" + shown + u"\"";
    AppendMessage(false, FormatTextCut(kMessageCapacity, LocalString(kStrToFolder), {shown}));
  }
  // The elevated copy leaves this out because the process that started it has passed this line
  // already.
  if (!options.elevatedCopy) WriteSavedPath(destination);
  // TempMode's folder was made when its name was chosen. Without one the run stops here:
  // it never extracts into a folder of that name that someone else may have made.
  if (options.tempMode && options.tempFolder.empty()) return RefuseDestination(destination);

  bool needsElevation = false;
  // Success also makes the destination the current folder. The passes and the extraction below run
  // with it, and DeleteFiles takes its folder from there.
  if (!CheckDestination(destination, needsElevation)) {
    // The copy takes over the whole run, so this process just closes. If it can't be started, or
    // this already is the elevated copy, the folder is refused.
    if (!options.elevatedCopy && needsElevation && presenter.StartElevatedCopy(destination)) {
      EndDialog(0);
      return RunPressResult::kEnded;
    }
    return RefuseDestination(destination);
  }

  state.extractionActive = true;
  presenter.ExtractionStarted(LocalString(kStrPause));
  // Presetup and Delete come before the extraction, so files removed by the script can't be ones
  // just unpacked.
  RunPass(PassPresetup);
  RunPass(PassDelete);
  state.engineRunning = true;
  StartExtraction();
  state.engineRunning = false;
  RunPass(PassShortcuts);
  // One counted message is enough to hold the setup back. An aborted extraction never gets here
  // either: it leaves a message count above zero, or AbortExtraction has pressed the button itself
  // and so set cancelRequested.
  if (!state.cancelRequested && state.messageCount == 0 && state.elevatedProcess == nullptr) RunPass(PassSetup);
  state.extractionActive = false;
  return EndOfRun();
}

RunPressResult SfxRun::RefuseDestination(std::u16string_view destination) {
  std::u16string text = FormatText(u"\"%s\"\n%s", {destination, LocalString(kStrNotAccessible)});
  ShowMessageBox(text, LocalString(kStrError), kBoxIconWarning);
  // The dialog ends right after the box without passing through EndOfRun, so the exit code has to
  // be set here.
  context_.reporter.SetErrorCode(kExitWarning);
  ++context_.runState.messageCount;
  EndDialog(0);
  return RunPressResult::kEnded;
}

bool SfxRun::CheckDestination(std::u16string_view destination, bool& needsElevation) {
  needsElevation = false;
  auto elevationHelps = [](SystemErrorKind kind) {
    return kind == SystemErrorKind::kPathNotFound || kind == SystemErrorKind::kAccessDenied;
  };
  // Failing to make the folders doesn't settle the matter, since SetCurrentFolder below decides.
  // The error is only noted, as a hint that elevation could help, and must be read before another
  // call replaces it.
  if (!MakeFolderTree(destination, false)) {
    if (elevationHelps(ClassifySystemError(GetLastSystemError()))) needsElevation = true;
  }
  if (!SetCurrentFolder(destination)) {
    if (ClassifySystemError(GetLastSystemError()) == SystemErrorKind::kAccessDenied) needsElevation = true;
    return false;
  }
  // The write test serves to decide about elevation, which an elevated copy can't ask for again.
  if (context_.options.elevatedCopy) return true;
  // A file that can be created here proves the folder is writable; the file object
  // deletes the probe again when it goes out of scope. Another user of a shared folder
  // may have put links under every name a clock would give: the name is random and the
  // create exclusive, so nothing that stands there is opened, followed or truncated.
  DiskFile probe(context_.reporter);
  // The outcome goes back through the return value and needsElevation, so a failed probe should
  // not also be reported as an error of the run.
  probe.SetReportFailures(false);
  for (int attempt = 0;; ++attempt) {
    std::u16string name = FormatText(u"__tmp_qal_sfx_access_check_%u", {SystemRandom32()});
    if (probe.Create(name, kCreateShareRead | 1 | kCreateNewOnly)) return true;
    // Taken before PathExists, which may change the last error; the access test below needs the
    // one from Create.
    const std::uint32_t error = GetLastSystemError();
    // At most eight names are tried, attempts 0 to 7. A failure with no file of that name present
    // is not a collision and ends the loop at once.
    if (attempt < 7 && tobrix::PathExists(name)) continue;  // taken: another number
    if (ClassifySystemError(error) == SystemErrorKind::kAccessDenied) needsElevation = true;
    return false;
  }
}

void SfxRun::StartExtraction() {
  SfxSettings& settings = context_.settings;
  // Masks left from earlier use would add to the selection, so the list is emptied before the
  // single mask for everything goes in.
  settings.ClearFileMasks();
  settings.AddFileMask(u"*");
  settings.SetArchivePath(context_.options.modulePath);
  settings.setModificationTime = true;
  settings.setCreationTime = true;
  settings.setAccessTime = true;
  settings.freshenOnly = context_.options.freshenOnly;
  settings.updateOnly = context_.options.updateOnly;
  // Both ways the engine can break off are caught here, so PressDefault carries on normally after
  // this call and must look at the run state to learn of an abort.
  try {
    (void)ExtractArchive(settings, *this, context_.reporter);
  } catch (const std::bad_alloc&) {
    context_.reporter.ReportMemoryError();
    context_.reporter.AssignErrorCode(kExitOutOfMemory);
    AbortExtraction();
  } catch (const QalExit&) {
    AbortExtraction();
  }
  // From here on PressCancel closes the dialog at once even when messages exist, also while the
  // shortcut and setup passes run.
  context_.runState.extractionActive = false;
}

void SfxRun::AbortExtraction() {
  SfxRunState& state = context_.runState;
  state.extractionActive = false;
  // Both flags must stand before PressDefault is called below: closeArmed sends that call into its
  // closing branch, and engineAborted makes it count as a cancel.
  state.closeArmed = true;
  state.engineAborted = true;
  context_.presenter.ExtractionAborted();
  // With nothing for the user to read, the close button is pressed on their behalf. Otherwise the
  // dialog stays open until they press it.
  const bool nothingToRead = (!hadComment_ && !state.messageWindowShown) || state.messageCount == 0;
  if (nothingToRead) (void)PressDefault(context_.presenter.DestinationText());
}

RunPressResult SfxRun::EndOfRun() {
  SfxRunState& state = context_.runState;
  // Counted messages keep the dialog open for reading, and the next PressDefault closes it. A
  // cancelled run skips this and ends directly.
  if (state.messageCount >= 1 && !state.cancelRequested) {
    state.closeArmed = true;
    context_.presenter.SetDefaultButtonText(LocalString(kStrClose));
    std::u16string text;
    switch (context_.reporter.ExitCode()) {
      case kExitCannotCreate:
        text = LocalString(kStrSomeNotCreated);
        // The restart hint is added only for files that could not be created, when
        // ReportEngineMessage has seen a sharing or lock violation.
        if (state.fileInUseSeen) {
          text += u'\n';
          text += LocalString(kStrRestartHint);
        }
        break;
      case kExitArchiveDamaged:
        text = LocalString(kStrCorrupt);
        break;
      default:
        text = LocalString(kStrErrorsSummary);
        break;
    }
    if (text.size() > kSummaryCapacity - 1) text.resize(kSummaryCapacity - 1);
    ShowMessageBox(text, LocalString(kStrError), kBoxIconWarning);
    return RunPressResult::kWaitForClose;
  }
  EndDialog(1);
  return RunPressResult::kEnded;
}

bool SfxRun::PressCancel() {
  SfxRunState& state = context_.runState;
  state.cancelRequested = true;
  // Returns false when the dialog stays open: an active extraction with messages is left to notice
  // the flag through CancelRequested and to finish by itself.
  if (state.extractionActive && state.messageCount > 0) return false;
  EndDialog(0);
  return true;
}

// ---------------------------------------------------------------------------------------
// End of the process

std::uint32_t SfxRun::Finish() {
  SfxOptions& options = context_.options;
  SfxRunState& state = context_.runState;
  // The wait has to come before the removal, because a document opened from the temporary folder
  // may still be read.
  if (state.exitDelay != 0) SleepMilliseconds(state.exitDelay);
  RemoveTempFolder();
  options.scriptText.reset();
  state.dialogPassword.Clear();
  // Only success is replaced by the cancel code; an error kept earlier says more and stays.
  if (context_.reporter.ExitCode() == kExitSuccess && state.cancelRequested) {
    context_.reporter.SetErrorCode(kExitCancelled);
  }
  // Set after the test above, so that this closing mark is not itself taken for a user's cancel.
  state.cancelRequested = true;
  // With SetupCode given as 1000 and a highest setup exit code of 3, the process returns 1003.
  return FinalExitCode(context_.reporter.ExitCode(), options, state);
}

void SfxRun::RemoveTempFolder() {
  const SfxOptions& options = context_.options;
  if (!IsRemovableTempFolder(options.tempFolder)) return;
  (void)SetCurrentFolder(options.startFolder);  // the folder must not be in use by the process
  (void)DeleteFolderTree(options.tempFolder);
}

// ---------------------------------------------------------------------------------------
// The answers to the engine

void SfxRun::AnnounceArchive(bool, std::u16string_view archivePath) {
  AppendMessage(false, FormatTextCut(kMessageCapacity, LocalString(kStrExtractingFrom), {NamePart(archivePath)}));
}

bool SfxRun::AnnounceEntry(std::u16string_view entryName, bool skipping) {
  context_.presenter.SetCurrentFile(
      FormatTextCut(2560, LocalString(skipping ? kStrSkipping : kStrExtracting), {entryName}));
  // Pumping comes before the question below, so a cancel handled by the pump already shows in this
  // answer. False tells the engine that the run is cancelled.
  PumpMessages();
  return !CancelRequested();
}

void SfxRun::ReportProgress(std::uint64_t, std::uint64_t, std::uint64_t archiveRead, std::uint64_t archiveTotal) {
  int percent = 0;
  // This branch also covers a total of zero with bytes already read, giving 100; zero of zero
  // stays at 0, and 50 of 200 gives 25. The division is never reached with a zero total.
  if (archiveTotal < archiveRead) {
    percent = 100;
  } else if (archiveTotal != 0) {
    percent = static_cast<int>(archiveRead * 100 / archiveTotal);
  }
  context_.presenter.SetProgress(percent, archiveRead, archiveTotal);
  PumpMessages();
}

bool SfxRun::RequestPassword(int, std::u16string_view entryName, ProtectedPassword& store) {
  SfxOptions& options = context_.options;
  // A password already known answers each request without a dialog, until ForgetPassword clears
  // it.
  if (options.processPassword.IsSet()) {
    store.CopyFrom(options.processPassword);
    return true;
  }
  if (!context_.presenter.AskPassword(entryName.substr(0, std::min<std::size_t>(entryName.size(), 2047)),
                                      context_.runState.dialogPassword)) {
    store.Clear();
    // Closing the password dialog cancels the whole run, not just this entry.
    context_.runState.cancelRequested = true;
    return false;
  }
  store.CopyFrom(context_.runState.dialogPassword);
  // A typed password is kept for the process, so the following entries don't ask again.
  if (store.IsSet()) options.processPassword.CopyFrom(store);
  return store.IsSet();
}

int SfxRun::AskReplace(char16_t* pathBuffer, std::uint64_t archivedSize, std::uint64_t archivedTime) {
  SfxOptions& options = context_.options;
  context_.runState.replaceNewSize = archivedSize;
  // When both options are set, overwriting wins. The size is stored above in either case.
  if (options.overwriteAll) return kReplaceYes;
  if (options.skipExisting) return kReplaceNo;
  // Leaving the name dialog without a name returns to the replace question instead of choosing an
  // answer for the user.
  for (;;) {
    int answer = context_.presenter.AskReplaceFile(pathBuffer, archivedSize, archivedTime);
    if (answer != kReplaceRename) return answer;
    if (auto name = context_.presenter.AskNewName(pathBuffer)) {
      // The new name goes back to the caller in its own buffer, which must therefore have room for
      // kReplacePathCapacity characters.
      CopyText(pathBuffer, kReplacePathCapacity, name->substr(0, std::min<std::size_t>(name->size(), 2047)));
      return kReplaceRename;
    }
  }
}

void SfxRun::ReportEngineMessage(std::u16string_view format, std::u16string_view value) {
  if (context_.runState.cancelRequested || format.empty()) return;
  // Formatting and the message pump can change the last error, so it is saved first, restored for
  // the caller afterwards, and classified from the saved value.
  const std::uint32_t lastError = GetLastSystemError();
  std::u16string text = FormatTextCut(kEngineMessageCapacity, format, {value});
  // The finished text is passed as a value, not as the format, so a percent sign in a file name is
  // not read as a placeholder.
  ReportMessage(u"%s", text);
  SetLastSystemError(lastError);
  SystemErrorKind kind = ClassifySystemError(lastError);
  if (kind == SystemErrorKind::kSharingViolation || kind == SystemErrorKind::kLockViolation) {
    context_.runState.fileInUseSeen = true;
  }
}

// Counts without showing anything. The count alone is enough to hold back the setup and to make
// EndOfRun wait for a close.
void SfxRun::CountMessage() { ++context_.runState.messageCount; }

void SfxRun::ReportMessage(std::u16string_view format, std::u16string_view value) {
  if (format.empty()) return;
  AppendMessage(true, FormatTextCut(kMessageCapacity, format, {value}));
  ++context_.runState.messageCount;
}

// Doesn't count the message: notes such as the destination line must not make the run look faulty.
// ReportMessage adds the count for errors.
void SfxRun::AppendMessage(bool error, std::u16string_view text) {
  PumpMessages();
  context_.runState.messageWindowShown = true;
  context_.presenter.AppendMessage(error, text);
}

int SfxRun::ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) {
  return context_.presenter.ShowMessageBox(text, caption, flags);
}

// Clears just the process password, so the next request asks again; dialogPassword lasts until
// Finish.
void SfxRun::ForgetPassword() { context_.options.processPassword.Clear(); }

void SfxRun::PumpMessages() { context_.presenter.PumpMessages(); }

bool SfxRun::CancelRequested() {
  // An interrupt is latched into cancelRequested, so the answer stays true even if the presenter
  // reports it just once.
  if (!context_.runState.cancelRequested && context_.presenter.InterruptRequested()) {
    context_.runState.cancelRequested = true;
  }
  return context_.runState.cancelRequested;
}

std::u16string SfxRun::LocalString(int number) {
  char16_t buffer[LocalStrings::kSlotSize];
  context_.strings.GetLocalString(number, buffer, LocalStrings::kSlotSize);
  return std::u16string(buffer);
}

// ---------------------------------------------------------------------------------------
// What the script's passes do outside the options

void SfxRun::SetTitle(std::u16string_view title) { context_.presenter.SetTitle(title); }
void SfxRun::SetDestinationText(std::u16string_view folder) { context_.presenter.SetDestinationText(folder); }
void SfxRun::AddDestinationItem(std::u16string_view folder) { context_.presenter.AddDestinationItem(folder); }
std::optional<std::u16string> SfxRun::ProgramFilesFolder() { return ReadProgramFilesFolder(); }

std::optional<std::u16string> SfxRun::ReadSavedPath(std::u16string_view defaultFolder) {
  if (!context_.options.savePath) return std::nullopt;
  // The value name comes from the default folder, with separators and colons replaced: C:\App is
  // looked up as C%%App.
  return ReadSavedDestination(SavedPathValueName(defaultFolder));
}

void SfxRun::WriteSavedPath(std::u16string_view chosen) {
  if (!context_.options.savePath || context_.options.destinationFolder.empty()) return;
  // Filed under the configured folder, not the chosen one, so that a later run with the same
  // default finds the user's choice.
  WriteSavedDestination(SavedPathValueName(context_.options.destinationFolder), chosen);
}

std::u16string SfxRun::TempPath() { return TemporaryFolderPath(); }
TempFolderResult SfxRun::CreateTempFolder(std::u16string_view path) {
  // An existing folder is kept apart from a failure, and neither counts as created: a folder that
  // was already there isn't taken over as the run's own.
  switch (CreatePrivateFolder(path)) {
    case PrivateFolder::kCreated:
      return TempFolderResult::kCreated;
    case PrivateFolder::kExists:
      return TempFolderResult::kExists;
    case PrivateFolder::kFailed:
      break;
  }
  return TempFolderResult::kFailed;
}

void SfxRun::DiscardTempFolder(std::u16string_view path) { (void)RemoveFolder(path); }

bool SfxRun::AskYesNo(std::u16string_view question, std::u16string_view caption) {
  return ShowMessageBox(question, caption, kBoxYesNo | kBoxIconQuestion) == kBoxResultYes;
}

void SfxRun::EndDialog(int result) {
  // Initialise reads this flag to see that a pass has ended the dialog. Repeated calls are
  // possible, and the last result stands.
  dialogEnded_ = true;
  dialogResult_ = result;
  context_.presenter.EndDialog(result);
}

void SfxRun::RunSetupCommand(std::u16string_view command, int showState, bool presetup) {
  SfxOptions& options = context_.options;
  SfxRunState& state = context_.runState;
  if (command.empty() || command.size() >= kSetupCommandLimit) return;
  SetupCommandParts parts = SplitSetupCommand(command);
  ProgramLaunch launch;
  launch.file = parts.file;
  launch.parameters = parts.parameters;
  // The -sp parameters step in only where the script's command has none of its own, and never for
  // a Presetup.
  if ((!launch.parameters || launch.parameters->empty()) && !presetup && !options.setupParameters.empty()) {
    launch.parameters = options.setupParameters;
  }
  launch.installVerb = EqualsIgnoringAsciiCase(FileExtension(launch.file), u".inf");
  launch.showState = showState;
  launch.presetup = presetup;
  // A name that doesn't exist from the current folder is launched as written; otherwise the full
  // path is used, if it can be formed.
  if (tobrix::PathExists(launch.file)) {
    std::u16string full = ExpandFullPath(launch.file);
    if (!full.empty()) launch.file = full;
  }
  StartedProgram program;
  // A program that fails to start leaves the exit delay and the setup exit code as they were.
  if (!StartProgram(launch, program)) return;
  bool hidden = false;
  if (WaitsForProgram(options.tempMode, presetup, options.setupCodeGiven)) {
    hidden = context_.presenter.HideWhileWaiting();
    program.WaitUntilIdle(2000);
    // A run ended by a signal (the console's Ctrl-C and its kin) ends the program it
    // waits for too, instead of leaving it behind with the temporary folder.
    bool interrupted = false;
    // The callback keeps the dialog responsive during the wait and passes an interrupt on to the
    // program.
    program.WaitForExit([this, &program, &interrupted] {
      PumpMessages();
      if (context_.presenter.InterruptRequested()) {
        interrupted = CancelRequested();
        program.RequestEnd();
      }
    });
    // The code of an interrupted program says nothing about its own result, so it is not recorded.
    if (!presetup && options.setupCodeGiven && !interrupted) {
      if (auto code = program.ExitCode()) {
        state.setupExitCodeSeen = true;
        // The highest code of several setup commands survives: 2 followed by 1 leaves 2.
        if (*code > state.setupExitCodeMax) state.setupExitCodeMax = *code;
      }
    }
  }
  state.exitDelay = ExitDelayAfter(IsProgramFile(launch.file), options.tempMode, presetup, options.setupCodeGiven,
                                   state.exitDelay);
  // The dialog comes back after a Presetup because the extraction still follows; after a Setup it
  // stays hidden.
  if (hidden && presetup) context_.presenter.ShowAgain();
}

void SfxRun::DeleteFiles(std::u16string_view value) {
  DeletePlan plan = PlanDelete(CurrentFolder(), value);
  // PlanDelete leaves the pattern empty when the value names nothing that may be deleted.
  if (plan.pattern.empty()) return;
  // A link among the folders of the name would take the search, and the deletion, to
  // wherever it points.
  if (LinkInPath(plan.name, false) != 0) return;
  MaskSearch search(plan.pattern);
  FoundFile found;
  while (search.Next(found)) {
    std::u16string path(found.Name());
    if (found.isLink) {
      // A link goes as itself; what it points at is never touched.
      (void)(found.isFolder ? RemoveFolder(path) : RemoveFile(path));
      continue;
    }
    // Attributes are cleared first because Windows refuses to delete a read-only file.
    WriteAttributes(path, 0);
    if (found.isFolder) {
      // In a root folder with a wildcard, the first real folder found ends the whole search, so
      // later matches stay too. Links don't trigger this, as they are handled above.
      if (plan.stopAtFolders) return;
      DeleteFolderTree(path);
    }
    if (tobrix::PathExists(path) && !RemoveFile(path)) {
      // A file that can't be removed now, for instance one in use, is left for the restart under
      // the first free name: a.dll becomes a.dll.0.tmp, or a.dll.1.tmp if that is taken.
      for (unsigned number = 0; number < 100000; ++number) {
        std::u16string aside = DeleteFallbackName(path, number);
        if (tobrix::PathExists(aside)) continue;
        MoveForDeletionAtRestart(path, aside);
        break;
      }
    }
  }
}

void SfxRun::MakeShortcut(const ShortcutFields& fields) { context_.presenter.MakeShortcut(fields); }

}  // namespace tobrix
