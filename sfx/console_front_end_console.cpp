// console_front_end_console.cpp - the console's side of a run (see console_front_end.h).
#include "sfx/console_front_end.h"

#include <time.h>

#include <string>

#include "codec/protected_password.h"
#include "codec/wipe_memory.h"
#include "present/html_convert.h"
#include "sfx/run_platform.h"
#include "sfx/settings.h"

namespace tobrix {
namespace {

// Carries a run's messages and questions over ConsoleTerminal. The setters store the destination,
// button text and current file, which ConfirmStart and SetProgress show later, so they must be
// called before the text is needed. In hidden silent mode the title, introduction, ordinary
// messages and progress are dropped, but errors, the license and message boxes are still written.
// When no terminal can answer, each question has a fixed outcome: the start goes ahead, while a
// license, a replacement, a new name or a password is refused.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// "12,345 bytes, 2024-05-01 12:00" for the replace question.
std::u16string DescribeArchived(std::uint64_t size, std::uint64_t engineTime) {
  // The digits are not grouped: 12345 becomes "12345 bytes". A time of 0 leaves out the date part.
  std::u16string text = Ascii(std::to_string(size)) + u" bytes";
  if (engineTime != 0) {
    // Engine time counts nanoseconds since 1601-01-01 UTC.
    const std::int64_t unixSeconds = static_cast<std::int64_t>(engineTime / 1000000000ULL) - 11644473600LL;
    // An engineTime of 11644473600000000000 gives 0 here, which is 1970-01-01 00:00 UTC; earlier
    // times come out negative.
    time_t when = static_cast<time_t>(unixSeconds);
    tm local{};
    char stamp[32] = {};
    // If the time cannot be split or formatted, the size is shown alone.
    if (localtime_r(&when, &local) != nullptr && strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local) > 0) {
      text += u", modified " + Ascii(stamp);
    }
  }
  return text;
}

std::u16string MegaBytes(std::uint64_t bytes) {
  char text[32];
  // A megabyte is 1,000,000 bytes here, so 2,340,000 gives "2.3 MB".
  snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return Ascii(text);
}

// The first character of an answer, in lower case; 0 for an empty answer.
char16_t AnswerKey(const std::u16string& answer) {
  for (char16_t c : answer) {
    if (c == u' ' || c == u'\t') continue;
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  }
  return 0;
}

// WriteLine shows a line break as an escape, so the text is split first. "a\r\nb" writes "a",
// skips two characters and writes "b"; a final line break, or an empty text, writes an empty line.
void PrintLines(ConsoleTerminal& terminal, std::u16string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    terminal.WriteLine(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
}

}  // namespace

bool ConsolePresenter::Quiet() const noexcept { return options_.silentMode == kSilentHidden; }

void ConsolePresenter::Plain(std::u16string_view text) {
  if (!Quiet()) terminal_.WriteLine(text);
}

void ConsolePresenter::SetTitle(std::u16string_view title) {
  if (Quiet()) return;
  terminal_.WriteLine(title);
  terminal_.WriteLine(std::u16string(std::min<std::size_t>(title.size(), 78), u'='));
}

void ConsolePresenter::ShowIntroduction(std::u16string_view html) {
  if (Quiet()) return;
  std::optional<std::u16string> plain = HtmlToPlainText(html);
  if (!plain) return;
  // Trim the blank lines the conversion leaves around the text.
  std::u16string text = *plain;
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  std::size_t first = text.find_first_not_of(u"\r\n ");
  if (first == std::u16string::npos) return;
  PrintLines(terminal_, std::u16string_view(text).substr(first));
  terminal_.WriteLine(u"");
}

bool ConsolePresenter::ShowLicense(const std::optional<std::u16string>& title, std::u16string_view text) {
  terminal_.WriteLine(title && !title->empty() ? std::u16string_view(*title) : std::u16string_view(u"License"));
  std::optional<std::u16string> plain = HtmlToPlainText(text);
  // A license that cannot be converted is shown raw, so the user still sees what is being
  // accepted; the introduction is simply left out in that case.
  PrintLines(terminal_, plain ? std::u16string_view(*plain) : text);
  if (!terminal_.CanAsk()) {
    terminal_.WriteLine(u"The license must be accepted, but no terminal can answer: cancelled.");
    return false;
  }
  for (;;) {
    std::optional<std::u16string> answer = terminal_.AskLine(u"Accept the license? [y]es / [n]o: ");
    if (!answer) return false;
    char16_t key = AnswerKey(*answer);
    if (key == u'y') return true;
    if (key == u'n') return false;
  }
}

std::optional<std::u16string> ConsolePresenter::ConfirmStart() {
  if (!terminal_.CanAsk()) {
    Plain(u"Destination: " + destination_);
    return destination_;
  }
  for (;;) {
    std::u16string prompt =
        u"Destination: " + ConsoleTerminal::Quoted(destination_) + u"\n" + startButton_ + u" now? [Y]es / [n]o";
    if (!destinationFixed_) prompt += u" / or type another folder";
    prompt += u": ";
    std::optional<std::u16string> answer = terminal_.AskLine(prompt);
    if (!answer) return std::nullopt;
    char16_t key = AnswerKey(*answer);
    // The length limits tell an answer from a folder name: "yes" accepts the shown folder, while
    // "yard" is taken as a new one. With a fixed destination, "yard" only repeats the question.
    if (key == 0 || ((key == u'y') && answer->size() <= 3)) return destination_;
    if (key == u'n' && answer->size() <= 2) return std::nullopt;
    if (!destinationFixed_) {
      destination_ = *answer;
      return destination_;
    }
  }
}

void ConsolePresenter::AppendMessage(bool error, std::u16string_view text) {
  // Errors bypass Quiet(), and each call counts once however long its text is.
  if (error) {
    ++errorLines_;
    terminal_.WriteLine(u"error: " + std::u16string(text));
  } else {
    Plain(text);
  }
}

int ConsolePresenter::ShowMessageBox(std::u16string_view text, std::u16string_view caption, unsigned style) {
  // The low four bits of a message box style choose the buttons; icon and other flags above them
  // are ignored. A set other than the two handled below returns OK without asking.
  const unsigned buttons = style & 0xF;
  std::u16string head = caption.empty() ? std::u16string() : std::u16string(caption) + u": ";
  PrintLines(terminal_, head + std::u16string(text));
  if (buttons == kBoxYesNo) {
    if (!terminal_.CanAsk()) {
      terminal_.WriteLine(u"(no terminal to answer: No)");
      return kBoxResultNo;
    }
    for (;;) {
      std::optional<std::u16string> answer = terminal_.AskLine(u"[y]es / [n]o: ");
      if (!answer) return kBoxResultNo;
      char16_t key = AnswerKey(*answer);
      if (key == u'y') return kBoxResultYes;
      if (key == u'n') return kBoxResultNo;
    }
  }
  if (buttons == kBoxRetryCancel) {
    // Cancel, because a Retry that nobody chose could make a caller repeat the failing step
    // endlessly.
    if (!terminal_.CanAsk()) return kBoxResultCancel;
    for (;;) {
      std::optional<std::u16string> answer = terminal_.AskLine(u"[r]etry / [c]ancel: ");
      if (!answer) return kBoxResultCancel;
      char16_t key = AnswerKey(*answer);
      if (key == u'r') return kBoxResultRetry;
      if (key == u'c') return kBoxResultCancel;
    }
  }
  return kBoxResultOk;
}

void ConsolePresenter::SetCurrentFile(std::u16string_view text) { currentFile_ = text; }

void ConsolePresenter::SetProgress(int percent, std::uint64_t done, std::uint64_t total) {
  if (Quiet() || !terminal_.ShowsProgress()) return;
  // Redraw when the percentage moves or a tenth of a second has passed: the engine
  // reports after every block, far more often than a terminal line can be read.
  const std::uint32_t now = TickCount();
  // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it is 32. A
  // new file name alone does not force a redraw.
  if (percent == lastPercent_ && now - lastDraw_ < 100) return;
  lastPercent_ = percent;
  lastDraw_ = now;
  char head[16];
  snprintf(head, sizeof head, "%3d%%  ", percent);
  // The file name goes last because DrawProgress cuts the end of a line that is too wide, which
  // keeps the numbers visible.
  terminal_.DrawProgress(Ascii(head) + MegaBytes(done) + u" / " + MegaBytes(total) + u"  " + currentFile_);
}

int ConsolePresenter::AskReplaceFile(std::u16string_view path, std::uint64_t archivedSize, std::uint64_t archivedTime) {
  if (!terminal_.CanAsk()) {
    terminal_.WriteLine(u"Kept the existing file " + std::u16string(path) + u" (no terminal to ask before replacing it)");
    return kReplaceNo;
  }
  std::u16string prompt = u"The file " + ConsoleTerminal::Quoted(path) + u" already exists.\nReplace it with the archived file (" +
                          DescribeArchived(archivedSize, archivedTime) +
                          u")? [y]es / yes to [a]ll / [r]ename / [n]o / no to a[l]l / [c]ancel: ";
  for (;;) {
    std::optional<std::u16string> answer = terminal_.AskLine(prompt);
    // An interrupt cancels the whole run, while a plain end of input only keeps this one file.
    if (!answer) return ConsoleTerminal::Interrupted() ? kReplaceCancel : kReplaceNo;
    switch (AnswerKey(*answer)) {
      case u'y': return kReplaceYes;
      case u'a': return kReplaceYesToAll;
      case u'r': return kReplaceRename;
      case u'n': return kReplaceNo;
      case u'l': return kReplaceNoToAll;
      case u'c': return kReplaceCancel;
      default: break;
    }
  }
}

std::optional<std::u16string> ConsolePresenter::AskNewName(std::u16string_view path) {
  std::optional<std::u16string> answer = terminal_.AskLine(u"Rename " + ConsoleTerminal::Quoted(path) + u" to: ");
  // An empty answer means no new name was given; other text is returned as typed.
  if (!answer || answer->empty()) return std::nullopt;
  return answer;
}

bool ConsolePresenter::AskPassword(std::u16string_view entryName, ProtectedPassword& store) {
  if (!terminal_.CanAsk()) {
    terminal_.WriteLine(u"A password is needed for " + std::u16string(entryName) + u", but no terminal can answer.");
    return false;
  }
  std::optional<std::u16string> answer = terminal_.AskHidden(u"Enter password for the encrypted file " +
                                                             ConsoleTerminal::Quoted(entryName) + u": ");
  if (!answer) return false;
  // The store must take the password before the plain copy is overwritten. An empty answer is
  // stored as well and counts as success.
  store.Set(*answer);
  WipeMemory(answer->data(), answer->size() * sizeof(char16_t));
  return true;
}

}  // namespace tobrix
