// error_reporter.cpp - the exit code's precedence, the reporting operations and the
// table that turns a numbered engine message into a line or a message box.
#include "engine/error_reporter.h"

#include "engine/system_error.h"

namespace tobrix {
namespace {

// Message box flags and button ids of the front end's ShowMessageBox.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbRetryCancel = 0x5;
// The button set and the icon occupy separate bits, so AskRetryWrite combines them with a plain
// OR: 0x30 | 0x5 = 0x35.
constexpr unsigned kMbIconWarning = 0x30;
constexpr int kIdRetry = 4;

constexpr int kStringError = 150;
// The same string that message 13 prints as a line; AskRetryWrite puts it in the box instead.
constexpr int kStringWriteError = 131;

// The views are copied into the message's own strings, so a caller may pass a temporary, as
// ReportText does. Arguments after the second stay empty.
EngineMessage MakeMessage(int code, std::u16string_view first = {}, std::u16string_view second = {}) {
  EngineMessage m;
  m.code = code;
  m.args[0] = first;
  m.args[1] = second;
  return m;
}

}  // namespace

std::uint32_t ExitCodeForStatus(ZipStatus status) noexcept {
  switch (status) {
    case kZipOk: return kExitSuccess;
    case kZipError:
    case kZipBadError: return kExitArchiveDamaged;
    case kZipMemoryError: return kExitOutOfMemory;
    case kZipNoArchive:
    case kZipIsFolder: return kExitCannotOpen;
    case kZipCreateError: return kExitCannotCreate;
    // End of data (51) ends here too, so it counts as a warning and not as a damaged archive.
    default: return kExitWarning;  // 1, 11, 51, 81 and anything else
  }
}

// The first failure tends to win over a general one: with 9 recorded, a later 2 or 1 changes
// nothing, while 1 followed by 3 gives 3. After 255, a 2 is ignored as well.
void ErrorReporter::SetErrorCode(std::uint32_t code) noexcept {
  if (code == kExitWarning || code == kExitCancelled) {
    if (exitCode_ == kExitSuccess) exitCode_ = code;
  } else if (code == kExitFatal) {
    if (exitCode_ == kExitSuccess || exitCode_ == kExitWarning) exitCode_ = code;
  } else {
    // Success (0) also takes this branch and would erase a recorded failure, so Run calls this
    // only with a nonzero code.
    exitCode_ = code;
  }
}

// The thrown code can differ from the recorded one: with 9 recorded, Exit(2) keeps 9 but throws 2.
void ErrorReporter::Exit(std::uint32_t code) {
  SetErrorCode(code);
  throw QalExit{code};
}

void ErrorReporter::ReportArchiveCorrupt(std::u16string_view archive) {
  ShowEngineMessage(MakeMessage(25, archive));
  // SetErrorCode would store this code unconditionally too, so the plain assignment bypasses no
  // precedence rule.
  exitCode_ = kExitArchiveDamaged;
}

void ErrorReporter::ReportOpenError(std::u16string_view archive, std::u16string_view name) {
  ShowEngineMessage(MakeMessage(8, archive, name));
  ReportSystemError();
  exitCode_ = kExitCannotOpen;
  if (output_ != nullptr) {
    output_->PumpMessages();
    // Code 6 is already recorded and 255 replaces only 0, so a cancel here throws 255 while
    // ExitCode() stays 6.
    if (output_->CancelRequested()) Exit(kExitCancelled);
  }
  TellSystemInUse();
}

void ErrorReporter::ReportCreateError(std::u16string_view archive, std::u16string_view name) {
  ShowEngineMessage(MakeMessage(9, archive, name));
  ReportSystemError();
  exitCode_ = kExitCannotCreate;
}

void ErrorReporter::RecordReadError(std::u16string_view) noexcept { exitCode_ = kExitReadError; }

void ErrorReporter::ReportWriteError(std::u16string_view archive, std::u16string_view name) {
  ShowEngineMessage(MakeMessage(13, archive, name));
  ReportSystemError();
  exitCode_ = kExitWriteError;
}

void ErrorReporter::RaiseWriteError(std::u16string_view archive, std::u16string_view name) {
  ReportWriteError(archive, name);
  // Thrown directly because ReportWriteError has already recorded the code.
  throw QalExit{kExitWriteError};
}

void ErrorReporter::ReportCloseError(std::u16string_view name) {
  ShowEngineMessage(MakeMessage(10, name));
  ReportSystemError();
  // Goes through the precedence rules so that a more specific code survives: an earlier 5 stays 5.
  SetErrorCode(kExitFatal);
}

void ErrorReporter::RaiseSeekError(std::u16string_view name) {
  ShowEngineMessage(MakeMessage(11, name));
  ReportSystemError();
  Exit(kExitFatal);
}

void ErrorReporter::ReportMemoryError() {
  ShowEngineMessage(MakeMessage(7));
  exitCode_ = kExitOutOfMemory;
}

void ErrorReporter::RaiseMemoryError() {
  ReportMemoryError();
  throw QalExit{kExitOutOfMemory};
}

void ErrorReporter::ReportArrayLimit(std::uint32_t maximumCount) {
  ReportText(u"Maximum allowed array size (%u) is exceeded", {maximumCount});
}

void ErrorReporter::ReportUnknownMethod(std::u16string_view archive, std::u16string_view name) {
  ShowEngineMessage(MakeMessage(33, archive, name));
  SetErrorCode(kExitFatal);
}

bool ErrorReporter::AskRetryWrite(std::u16string_view name) {
  ReportSystemError();
  // Read after ReportSystemError, which puts the code back, and kept because the calls below may
  // change it.
  const std::uint32_t lastError = GetLastSystemError();
  if (output_ == nullptr) {
    SetLastSystemError(lastError);
    return false;
  }
  std::u16string text = FormatTextCut(2304, output_->LocalString(kStringWriteError), {name});
  std::u16string systemText = SystemErrorText(lastError);
  if (!systemText.empty()) {
    // Bounds the system's part of the box, as the 2304 limit does for the first part.
    if (systemText.size() > 512) systemText.resize(512);
    text += u"\r\n";
    text += systemText;
  }
  const int answer = output_->ShowMessageBox(text, output_->LocalString(kStringError), kMbIconWarning | kMbRetryCancel);
  SetLastSystemError(lastError);
  return answer == kIdRetry;
}

void ErrorReporter::ReportText(std::u16string_view format, std::initializer_list<FormatArg> args) {
  // The finished text travels as an argument of message 1, so a percent sign in it is not
  // interpreted a second time.
  ShowEngineMessage(MakeMessage(1, FormatTextCut(1024, format, args)));
  ReportSystemError();
}

void ErrorReporter::ReportSystemError() {
  const std::uint32_t code = GetLastSystemError();
  if (code == 0) return;
  ReportSystemErrorText(SystemErrorText(code));
  // Showing the lines runs front end code that may change the last error; callers such as
  // AskRetryWrite still read it afterwards.
  SetLastSystemError(code);
}

void ErrorReporter::ReportSystemErrorText(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // For "A\r\nB" the first pass shows A and moves to the LF, the second finds an empty line and
    // shows nothing, the third shows B.
    std::size_t end = i;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    if (end > i) ShowEngineMessage(MakeMessage(0, text.substr(i, end - i)));
    i = end + 1;
  }
}

void ErrorReporter::RaiseProtectionFailure(std::u16string_view message) {
  // The message serves as the format itself, without arguments, so it must hold no conversions.
  ReportText(message);
  Exit(kExitFatal);
}

// Most numbers select a localised string and fill it with args[1], the entry or file name; the
// archive path in args[0] is not shown for them. Without an output the message is dropped, but the
// reporting methods still record their exit codes.
void ErrorReporter::ShowEngineMessage(const EngineMessage& message) {
  if (output_ == nullptr) return;
  EngineMessageOutput& out = *output_;
  const std::u16string& second = message.args[1];
  // The line's format and value; an empty format writes nothing.
  auto line = [&out](std::u16string_view format, std::u16string_view value) {
    if (!format.empty()) out.ReportEngineMessage(format, value);
  };
  // Messages with a string of their own: code -> string number.
  int stringNumber = 0;
  // Cleared for strings shown without a value, even when the caller supplied a name, as
  // ReportCloseError does.
  bool withValue = true;
  switch (message.code) {
    case 0:
    case 1:
      line(u"%ls", message.args[0]);
      return;
    case 2:
      out.CountMessage();
      return;
    case 3: stringNumber = 123; break;
    case 4: stringNumber = 122; break;
    case 7: stringNumber = 112; withValue = false; break;
    case 8: stringNumber = 114; break;
    case 9: stringNumber = 120; break;
    case 10: stringNumber = 133; withValue = false; break;
    case 11: stringNumber = 516; break;
    case 13: stringNumber = 131; break;
    case 20: stringNumber = 121; break;
    case 25: stringNumber = 180; withValue = false; break;
    case 28: stringNumber = 104; break;
    case 33: stringNumber = 113; break;
    case 34: {
      // "Unknown encryption method in %s" with the name, then ": " and the third text.
      std::u16string head = FormatTextCut(256, out.LocalString(200), {second});
      // Both parts are joined first because a line takes only one value.
      line(u"%s", FormatText(u"%s: %s", {head, message.args[2]}));
      return;
    }
    case 58: stringNumber = 111; withValue = false; break;
    case 68: stringNumber = 835; break;
    case 132: {
      out.ForgetPassword();
      // String 202 takes the name; without a name, 201 is used as it stands.
      std::u16string text = second.empty() ? out.LocalString(201) : FormatTextCut(2560, out.LocalString(202), {second});
      out.ShowMessageBox(text, out.LocalString(kStringError), kMbOk);
      return;
    }
    default:
      return;  // not a message of the table
  }
  // A number without a localised text yields an empty format, so nothing is written.
  line(out.LocalString(stringNumber), withValue ? std::u16string_view(second) : std::u16string_view());
}

}  // namespace tobrix
