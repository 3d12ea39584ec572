// sfx_run.h - one run of the self-extractor as portable steps: the start dialog's
// initialisation with its script passes, the default button (destination check, passes
// around the engine, end of run), the answers to the engine's hooks, and the end of the
// process. The Windows dialog procedure and the console front end call these steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/front_end_hooks.h"
#include "sfx/script.h"

namespace tobrix {

class Environment;
class ErrorReporter;
class LocalStrings;
class RunPresenter;
class SfxSettings;
struct SfxOptions;
struct SfxRunState;

// The objects a run works on; all live longer than the run.
struct RunContext {
  SfxOptions& options;
  SfxRunState& runState;
  SfxSettings& settings;
  ErrorReporter& reporter;
  Environment& environment;
  LocalStrings& strings;
  RunPresenter& presenter;
};

// What initialisation leaves the front end to do.
enum class RunStart {
  kWaitForUser,  // show the dialog and wait for the default button
  kStartNow,     // press the default button at once (silent mode 1: before showing anything)
  kEnded,        // the dialog ends (licence declined, TempMode question answered No)
};

// What pressing the default button led to.
enum class RunPressResult {
  kEnded,        // the dialog ends with dialogResult
  kWaitForClose, // messages must be read: the button now says Close
  kPaused,       // handled by the front end (Pause/Continue); nothing else happened
};

class SfxRun final : public FrontEndHooks, private ScriptActions {
 public:
  explicit SfxRun(RunContext context) noexcept;

  // Initialisation: reads the archive comment, runs PassPrepare, PassDialog, PassLicense
  // and PassTempFolder, shows the introduction and decides how the run begins.
  [[nodiscard]] RunStart Initialise();

  // The default button with the destination the user chose: the destination check, the
  // passes around the engine, the engine itself and the end-of-run summary.
  [[nodiscard]] RunPressResult PressDefault(std::u16string_view destination);

  // The Cancel button: sets the cancel request; true when the dialog ends now.
  bool PressCancel();

  // The dialog's end result for kEnded.
  [[nodiscard]] int DialogResult() const noexcept { return dialogResult_; }

  // After the dialog has closed: the exit delay, the temporary folder's removal, the
  // cancel code and the final exit code with the SetupCode rules.
  [[nodiscard]] std::uint32_t Finish();

  // FrontEndHooks and EngineMessageOutput: the front end's answers to the engine.
  void AnnounceArchive(bool testing, std::u16string_view archivePath) override;
  bool AnnounceEntry(std::u16string_view entryName, bool skipping) override;
  void ReportProgress(std::uint64_t entryDone, std::uint64_t entrySize, std::uint64_t archiveRead,
                      std::uint64_t archiveTotal) override;
  bool RequestPassword(int mode, std::u16string_view entryName, ProtectedPassword& store) override;
  int AskReplace(char16_t* pathBuffer, std::uint64_t archivedSize, std::uint64_t archivedTime) override;
  void ReportEngineMessage(std::u16string_view format, std::u16string_view value) override;
  void CountMessage() override;
  int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) override;
  void ForgetPassword() override;
  void PumpMessages() override;
  bool CancelRequested() override;
  std::u16string LocalString(int number) override;

  // The message window's two calls: a line (error lines are counted), and an error
  // message formatted from a format and its value (none only counts).
  void AppendMessage(bool error, std::u16string_view text);
  void ReportMessage(std::u16string_view format, std::u16string_view value);

 private:
  // ScriptActions: what the script's passes do outside the options.
  void SetTitle(std::u16string_view title) override;
  void SetDestinationText(std::u16string_view folder) override;
  void AddDestinationItem(std::u16string_view folder) override;
  std::optional<std::u16string> ProgramFilesFolder() override;
  std::optional<std::u16string> ReadSavedPath(std::u16string_view defaultFolder) override;
  std::u16string TempPath() override;
  TempFolderResult CreateTempFolder(std::u16string_view path) override;
  void DiscardTempFolder(std::u16string_view path) override;
  bool AskYesNo(std::u16string_view question, std::u16string_view caption) override;
  void EndDialog(int result) override;
  void RunSetupCommand(std::u16string_view command, int showState, bool presetup) override;
  void DeleteFiles(std::u16string_view value) override;
  void MakeShortcut(const ShortcutFields& fields) override;

  void RunPass(ScriptPass pass);
  void ShowDefaultIntroduction();
  // Creates the destination, enters it and probes it with a file; sets needsElevation.
  [[nodiscard]] bool CheckDestination(std::u16string_view destination, bool& needsElevation);
  void StartExtraction();
  // The engine ended by an exception: Close is armed, and when there is nothing to read
  // the default button is pressed at once, which ends the dialog.
  void AbortExtraction();
  [[nodiscard]] RunPressResult EndOfRun();
  // The destination cannot be used: told in a box, exit code 1, the dialog ends.
  [[nodiscard]] RunPressResult RefuseDestination(std::u16string_view destination);
  // Removes tempFolder with everything in it, from outside it; only a folder whose last
  // component begins with "QalSFX", so nothing else is ever removed.
  void RemoveTempFolder();
  void WriteSavedPath(std::u16string_view chosen);

  RunContext context_;
  bool dialogEnded_ = false;
  int dialogResult_ = 0;
  bool hadComment_ = false;
  bool textGiven_ = false;
};

}  // namespace tobrix
