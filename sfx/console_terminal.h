// console_terminal.h - the console front end's view of the terminal: lines and the progress
// line on stderr, questions and hidden password input on stdin, and the interrupt flag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

class ConsoleTerminal {
 public:
  ConsoleTerminal();
  ~ConsoleTerminal();
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  // True when stdin is a terminal, so questions can be answered.
  [[nodiscard]] bool CanAsk() const noexcept { return canAsk_; }
  // True when stderr is a terminal, so a progress line may be drawn.
  [[nodiscard]] bool ShowsProgress() const noexcept { return showsProgress_; }

  // Writes one line (UTF-8) to stderr, clearing a progress line first.
  void WriteLine(std::u16string_view text);
  // Draws the one-line progress display (only when ShowsProgress()); replaced in place.
  void DrawProgress(std::u16string_view text);
  // Clears the progress line, if one is drawn.
  void ClearProgress();

  // Asks a question on stderr and reads one line from stdin; nullopt at end of input,
  // on a read error, when no terminal can answer, or after Ctrl-C.
  [[nodiscard]] std::optional<std::u16string> AskLine(std::u16string_view prompt);
  // As AskLine, with echo turned off (for passwords); echo is restored in every case.
  [[nodiscard]] std::optional<std::u16string> AskHidden(std::u16string_view prompt);

  // Outside text (names, paths) for a prompt: every control character, line breaks
  // included, shown as \xHH. Lines and prompts escape what they write anyway; a prompt
  // keeps its own line breaks, so what it quotes is escaped first.
  [[nodiscard]] static std::u16string Quoted(std::u16string_view text);

  // Ctrl-C, SIGTERM, SIGHUP and SIGQUIT: the first sets the interrupt flag (the run stops
  // like Cancel); a second ends the process the default way.
  [[nodiscard]] static bool Interrupted() noexcept;
  static void ResetInterrupt() noexcept;

 private:
  [[nodiscard]] std::optional<std::u16string> ReadAnswer(std::u16string_view prompt, bool hidden);

  bool canAsk_ = false;
  bool showsProgress_ = false;
  bool progressDrawn_ = false;
  std::size_t progressWidth_ = 0;
};

}  // namespace tobrix
