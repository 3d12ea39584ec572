// console_front_end.h - the console's side of a run: the start dialog's texts as lines on
// stderr, the questions on the terminal, and the rules for runs without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sfx/console_terminal.h"
#include "sfx/run_presenter.h"

namespace tobrix {

struct SfxOptions;

class ConsolePresenter final : public RunPresenter {
 public:
  ConsolePresenter(ConsoleTerminal& terminal, const SfxOptions& options) noexcept
      : terminal_(terminal), options_(options) {}

  // Shows what the start dialog would (heading, destination) and asks whether to start;
  // the answer may name another destination. Without a terminal the shown destination is
  // taken. Returns the destination, or none when the user declined.
  [[nodiscard]] std::optional<std::u16string> ConfirmStart();
  // Error lines written so far.
  [[nodiscard]] int ErrorLines() const noexcept { return errorLines_; }

  void SetTitle(std::u16string_view title) override;
  void SetDestinationText(std::u16string_view folder) override { destination_ = folder; }
  void AddDestinationItem(std::u16string_view) override {}
  std::u16string DestinationText() override { return destination_; }
  void DisableDestination(bool) override { destinationFixed_ = true; }
  void SetStartTexts(std::u16string_view defaultButton, std::u16string_view) override { startButton_ = defaultButton; }
  void SetDefaultButtonText(std::u16string_view) override {}
  void ShowIntroduction(std::u16string_view html) override;
  bool ShowLicense(const std::optional<std::u16string>& title, std::u16string_view text) override;
  void ClearMessages() override {}
  void AppendMessage(bool error, std::u16string_view text) override;
  int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style) override;
  void ExtractionStarted(std::u16string_view) override {}
  void SetCurrentFile(std::u16string_view text) override;
  void SetProgress(int percent, std::uint64_t done, std::uint64_t total) override;
  void PumpMessages() override {}
  bool InterruptRequested() override { return ConsoleTerminal::Interrupted(); }
  int AskReplaceFile(std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime) override;
  std::optional<std::u16string> AskNewName(std::u16string_view path) override;
  bool AskPassword(std::u16string_view entryName, ProtectedPassword& store) override;
  void EndDialog(int) override {}

 private:
  [[nodiscard]] bool Quiet() const noexcept;
  void Plain(std::u16string_view text);

  ConsoleTerminal& terminal_;
  const SfxOptions& options_;
  std::u16string destination_;
  std::u16string startButton_ = u"Install";
  std::u16string currentFile_;
  bool destinationFixed_ = false;
  int errorLines_ = 0;
  int lastPercent_ = -1;        // the progress line last drawn
  std::uint32_t lastDraw_ = 0;  // and when (TickCount)
};

}  // namespace tobrix
