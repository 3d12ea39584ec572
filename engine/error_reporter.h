// error_reporter.h - the process exit code with its precedence rules, the numbered engine
// messages, and the exception that carries a fatal exit code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/protected_password.h"
#include "support/failure_sink.h"
#include "support/format.h"

namespace tobrix {

// Process exit codes; the same value is thrown as QalExit.
enum QalExitCode : std::uint32_t {
  kExitSuccess = 0,
  kExitWarning = 1,
  kExitFatal = 2,
  kExitArchiveDamaged = 3,
  kExitWriteError = 5,
  kExitCannotOpen = 6,
  kExitOutOfMemory = 8,
  kExitCannotCreate = 9,
  kExitNothingExtracted = 10,
  kExitReadError = 12,
  kExitCancelled = 255,
};

// The one exception type of the system: a fatal exit code, already recorded with
// ErrorReporter when thrown. Caught only by ExtractArchive and the front end around it.
struct QalExit {
  std::uint32_t code;
};

// The engine's small numeric results; a run keeps the numerically largest.
using ZipStatus = int;
enum : ZipStatus {
  kZipOk = 0,
  kZipWarning = 1,
  kZipError = 2,
  kZipBadError = 3,
  kZipMemoryError = 6,
  kZipNoArchive = 9,
  kZipNoEntries = 11,
  kZipEndOfData = 51,
  kZipCreateError = 52,
  kZipIsFolder = 76,
  kZipOnlyUnsupported = 81,
};

// The exit code a final ZipStatus becomes.
[[nodiscard]] std::uint32_t ExitCodeForStatus(ZipStatus status) noexcept;

// A numbered engine message with up to eight text arguments (missing ones are empty).
struct EngineMessage {
  int code = 0;
  std::array<std::u16string, 8> args;
};

// What ErrorReporter needs from the front end. The front end's FrontEndHooks
// implementation provides it; tests provide a recording fake.
class EngineMessageOutput {
 public:
  virtual ~EngineMessageOutput() = default;
  // Writes one counted error line: format is a localised printf-style text, value
  // its argument. Writes nothing for an empty format or after the user cancelled.
  virtual void ReportEngineMessage(std::u16string_view format, std::u16string_view value) = 0;
  // Counts one message without writing a line (message 2).
  virtual void CountMessage() = 0;
  // A message box over the start dialog; flags are the MB_* values of Windows
  // (MB_OK 0, MB_RETRYCANCEL 5, MB_ICONWARNING 0x30, ...). Returns the button id
  // (IDOK 1, IDCANCEL 2, IDRETRY 4, ...).
  virtual int ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) = 0;
  // The front end forgets the password it remembers (before the wrong-password box).
  virtual void ForgetPassword() = 0;
  // Lets the window work: processes at most one pending message.
  virtual void PumpMessages() = 0;
  // True once the user asked to stop.
  virtual bool CancelRequested() = 0;
  // The localised text with this string number; empty when there is none.
  virtual std::u16string LocalString(int number) = 0;
};

// Keeper of the process exit code and the engine's message output. An ordinary object:
// the program entry owns one, tests make a fresh one per case.
class ErrorReporter final : public FailureSink, public ProtectionFailureSink {
 public:
  explicit ErrorReporter(EngineMessageOutput* output = nullptr) noexcept : output_(output) {}

  void SetOutput(EngineMessageOutput* output) noexcept { output_ = output; }
  [[nodiscard]] EngineMessageOutput* Output() const noexcept { return output_; }
  [[nodiscard]] std::uint32_t ExitCode() const noexcept { return exitCode_; }

  // Records a code by the precedence rules: 1 and 255 only over 0; 2 only over 0 and 1;
  // any other code always.
  void SetErrorCode(std::uint32_t code) noexcept;
  // SetErrorCode, then throws QalExit{code}.
  [[noreturn]] void Exit(std::uint32_t code);
  // Assigns the code directly, whatever it was before.
  void AssignErrorCode(std::uint32_t code) noexcept { exitCode_ = code; }

  void ReportArchiveCorrupt(std::u16string_view archive);                   // message 25, code 3
  void ReportOpenError(std::u16string_view archive, std::u16string_view name);    // 8 + system text, code 6, cancel check
  void ReportCreateError(std::u16string_view archive, std::u16string_view name);  // 9 + system text, code 9
  void RecordReadError(std::u16string_view name) noexcept;                  // no message, code 12
  void ReportWriteError(std::u16string_view archive, std::u16string_view name);   // 13 + system text, code 5
  [[noreturn]] void RaiseWriteError(std::u16string_view archive, std::u16string_view name);  // as above, throws 5
  void ReportCloseError(std::u16string_view name);                          // 10 + system text, at least 2
  [[noreturn]] void RaiseSeekError(std::u16string_view name);               // 11 + system text, code 2, throws 2
  void ReportMemoryError();                                                 // 7, code 8
  [[noreturn]] void RaiseMemoryError() override;                            // 7, code 8, throws 8
  void ReportArrayLimit(std::uint32_t maximumCount) override;               // ReportText of the limit message
  void ReportUnknownMethod(std::u16string_view archive, std::u16string_view name);  // 33, at least 2
  // Shows the write-error box with Retry and Cancel; true when Retry was pressed.
  // Leaves the platform's last error code as it was.
  [[nodiscard]] bool AskRetryWrite(std::u16string_view name);
  // Formats with our formatter into 1,024 characters, raises message 1, then the
  // system error text. A format that asks for more arguments than given gets empty text.
  void ReportText(std::u16string_view format, std::initializer_list<FormatArg> args = {});
  // Raises message 0 once per non-empty line of the platform's last error text; nothing
  // when the last error is 0 or has no text.
  void ReportSystemError();
  // Raises message 0 once per non-empty line of text (lines end at CR or LF).
  void ReportSystemErrorText(std::u16string_view text);
  // A failure of the memory protection: ReportText(message), then Exit(2).
  [[noreturn]] void RaiseProtectionFailure(std::u16string_view message) override;
  // The message output of the engine (the table of numbered messages).
  void ShowEngineMessage(const EngineMessage& message);

 private:
  EngineMessageOutput* output_ = nullptr;
  std::uint32_t exitCode_ = kExitSuccess;
};

}  // namespace tobrix
