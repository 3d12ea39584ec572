// start_dialog_win32.h - STARTDLG, the one window of a run: its procedure turns messages into
// the steps of the portable run (SfxRun), and it is the run's presenter on real windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sfx/dialog_host_win32.h"
#include "sfx/replace_dialog_win32.h"
#include "sfx/run_presenter.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {

class HtmlView;
class LocalStrings;
class ProtectionFailureSink;
class SfxRun;
struct SfxOptions;
struct SfxRunState;

class StartDialog final : public RunPresenter, private DialogHandler {
 public:
  StartDialog(const DialogServices& services, SfxOptions& options, SfxRunState& runState,
              LocalStrings& strings, HtmlView& introView, HtmlView& licenseView) noexcept;

  // Shows STARTDLG modally without owner; the whole run happens inside. Returns the
  // dialog's result (-1 when it could not be created).
  INT_PTR Run(SfxRun& run);

  // RunPresenter on the dialog's controls.
  void SetTitle(std::u16string_view title) override;
  void SetDestinationText(std::u16string_view folder) override;
  void AddDestinationItem(std::u16string_view folder) override;
  std::u16string DestinationText() override;
  void DisableDestination(bool browse) override;
  void SetStartTexts(std::u16string_view defaultButton, std::u16string_view progressLabel) override;
  void SetDefaultButtonText(std::u16string_view text) override;
  void ShowIntroduction(std::u16string_view html) override;
  void BringToForeground() override;
  bool ShowLicense(const std::optional<std::u16string>& title, std::u16string_view text) override;
  void ClearMessages() override;
  void AppendMessage(bool error, std::u16string_view text) override;
  int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style) override;
  void ExtractionStarted(std::u16string_view pauseText) override;
  void ExtractionAborted() override;
  void SetCurrentFile(std::u16string_view text) override;
  void SetProgress(int percent, std::uint64_t done, std::uint64_t total) override;
  void PumpMessages() override;
  bool HideWhileWaiting() override;
  void ShowAgain() override;
  int AskReplaceFile(std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime) override;
  std::optional<std::u16string> AskNewName(std::u16string_view path) override;
  bool AskPassword(std::u16string_view entryName, ProtectedPassword& store) override;
  void MakeShortcut(const ShortcutFields& fields) override;
  void EndDialog(int result) override;
  bool StartElevatedCopy(std::u16string_view destination) override;

  // Where a failing protection of the handed-down password goes (the error reporter).
  void SetProtectionFailureSink(ProtectionFailureSink* sink) noexcept { protectionSink_ = sink; }
  // The elevated copy this run started, for the entry to wait for; empty when none.
  [[nodiscard]] UniqueKernelHandle TakeElevatedProcess() noexcept;

 private:
  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitDialog();
  void OnDefaultButton();
  void OnBrowse();
  // Pause and Continue: holds the engine in a message loop of its own while paused.
  void TogglePause();
  [[nodiscard]] HWND Item(int id) const noexcept { return GetDlgItem(dialog_, id); }
  [[nodiscard]] std::u16string Text(int number) const;

  const DialogServices& services_;
  SfxOptions& options_;
  SfxRunState& runState_;
  LocalStrings& strings_;
  HtmlView& introView_;
  HtmlView& licenseView_;
  SfxRun* run_ = nullptr;
  HWND dialog_ = nullptr;
  bool messagesShown_ = false;
  int shownPercent_ = -1;
  ThousandsSeparator separator_;  // read once for the process
  ProtectionFailureSink* protectionSink_ = nullptr;
  UniqueKernelHandle elevatedProcess_;
};

// Processes at most one pending window message; IsDialogMessageW first for dialog.
void PumpOneMessage(HWND dialog);

}  // namespace tobrix
