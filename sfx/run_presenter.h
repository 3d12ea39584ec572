// run_presenter.h - what differs between the start dialog and the console during one run:
// showing texts and lines, asking questions, and the prompts behind the engine's hooks.
// The run's decisions (SfxRun) call it; each front end implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/front_end_hooks.h"
#include "sfx/script.h"

namespace tobrix {

class ProtectedPassword;

// Message box styles and results used by the run (the platform's MB_* and ID* values).
inline constexpr unsigned kBoxOk = 0x0;
inline constexpr unsigned kBoxRetryCancel = 0x5;
inline constexpr unsigned kBoxYesNo = 0x4;
inline constexpr unsigned kBoxIconQuestion = 0x20;
inline constexpr unsigned kBoxIconWarning = 0x30;
inline constexpr int kBoxResultOk = 1;
inline constexpr int kBoxResultCancel = 2;
inline constexpr int kBoxResultRetry = 4;
inline constexpr int kBoxResultYes = 6;
inline constexpr int kBoxResultNo = 7;

class RunPresenter {
 public:
  virtual ~RunPresenter() = default;

  // The start dialog's caption ("Title").
  virtual void SetTitle(std::u16string_view title) = 0;
  // The destination box: its text and an item of its drop-down list.
  virtual void SetDestinationText(std::u16string_view folder) = 0;
  virtual void AddDestinationItem(std::u16string_view folder) = 0;
  // The destination box's current text (what the user chose).
  [[nodiscard]] virtual std::u16string DestinationText() = 0;
  // Disables the destination box and, with browse, the Browse button.
  virtual void DisableDestination(bool browse) = 0;
  // The default button's and the progress label's texts ("Install" or "Extract").
  virtual void SetStartTexts(std::u16string_view defaultButton, std::u16string_view progressLabel) = 0;
  // The default button's text alone ("Close" at the end of a run).
  virtual void SetDefaultButtonText(std::u16string_view text) = 0;
  // The introduction (HTML text) in the first text window.
  virtual void ShowIntroduction(std::u16string_view html) = 0;
  // Brings the window to the foreground (no-op where there is none).
  virtual void BringToForeground() {}
  // The licence; true when the user accepted it.
  virtual bool ShowLicense(const std::optional<std::u16string>& title, std::u16string_view text) = 0;

  // The message window: clears it; appends a plain or an error line.
  virtual void ClearMessages() = 0;
  virtual void AppendMessage(bool error, std::u16string_view text) = 0;
  // A message box over the start dialog; returns the button (kBoxResult*).
  virtual int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style) = 0;

  // Extraction starts: hide the destination controls, the default button becomes Pause.
  virtual void ExtractionStarted(std::u16string_view pauseText) = 0;
  // The engine ended by an exception: the window is shown (also in silent mode 1) and Cancel
  // is disabled, so that what was reported can be read before Close.
  virtual void ExtractionAborted() {}
  // The line above the progress bar (the file being extracted).
  virtual void SetCurrentFile(std::u16string_view text) = 0;
  // The progress bar: percent, plus the archive bytes read and their total.
  virtual void SetProgress(int percent, std::uint64_t done, std::uint64_t total) = 0;
  // Processes at most one pending window message.
  virtual void PumpMessages() = 0;
  // True when the user asked to stop by a means the run does not see otherwise (Ctrl-C).
  [[nodiscard]] virtual bool InterruptRequested() { return false; }
  // The window is hidden while a setup program runs, and shown again after a Presetup.
  virtual bool HideWhileWaiting() { return false; }
  virtual void ShowAgain() {}

  // The replace question for the existing file at path; a ReplaceAnswer (the buttons).
  virtual int AskReplaceFile(std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime) = 0;
  // The new name for path; none when the user cancelled.
  [[nodiscard]] virtual std::optional<std::u16string> AskNewName(std::u16string_view path) = 0;
  // The password for entryName into store; false when the user cancelled.
  virtual bool AskPassword(std::u16string_view entryName, ProtectedPassword& store) = 0;

  // Starts an elevated copy that continues the run in destination; true when started.
  virtual bool StartElevatedCopy(std::u16string_view destination) {
    (void)destination;
    return false;
  }
  // A "Shortcut" line; front ends without shortcuts ignore it.
  virtual void MakeShortcut(const ShortcutFields& fields) { (void)fields; }
  // Ends the start dialog with this result once control returns to it.
  virtual void EndDialog(int result) = 0;
};

}  // namespace tobrix
