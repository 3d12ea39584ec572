// console_terminal_console.cpp - the terminal on POSIX: isatty, termios for hidden input,
// handlers of the ending signals that only set a flag, UTF-8 output on stderr with
// control characters shown escaped.
#include "sfx/console_terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/text_convert.h"

namespace tobrix {
namespace {

// A signal handler can reach nothing but a flag of this kind.
volatile sig_atomic_t gInterrupted = 0;

// The signals that end a run as Cancel does: Ctrl-C, and those a terminal, a service
// manager or a user sends to end a process. Ended without cleanup they would leave a
// partial file and the temporary folder behind.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void OnInterrupt(int number) {
  if (gInterrupted) {
    // The second one ends the process the default way.
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  gInterrupted = 1;
}

// Text for the terminal: control characters (C0, DEL and C1) that came with archive
// data would move the cursor, rewrite or hide lines, or set the window title; they are
// shown as \xHH instead. Tabs stay.
std::u16string Escaped(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (char16_t c : text) {
    if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c < 0xA0)) {
      out += u"\\x";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) { return WideToUtf8(Escaped(text)); }

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::size_t TerminalColumns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) return ws.ws_col;
  return 80;
}

}  // namespace

ConsoleTerminal::ConsoleTerminal() {
  canAsk_ = isatty(STDIN_FILENO) == 1;
  showsProgress_ = isatty(STDERR_FILENO) == 1;
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read waiting at a prompt returns at once
  for (int number : kEndingSignals) {
    // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(number, &sa, nullptr);
  }
}

ConsoleTerminal::~ConsoleTerminal() {
  ClearProgress();
  for (int number : kEndingSignals) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) == 0 && now.sa_handler == OnInterrupt) signal(number, SIG_DFL);
  }
}

std::u16string ConsoleTerminal::Quoted(std::u16string_view text) { return Escaped(text); }

bool ConsoleTerminal::Interrupted() noexcept { return gInterrupted != 0; }
void ConsoleTerminal::ResetInterrupt() noexcept { gInterrupted = 0; }

void ConsoleTerminal::WriteLine(std::u16string_view text) {
  ClearProgress();
  WriteAll(STDERR_FILENO, ToUtf8(text) + "\n");
}

void ConsoleTerminal::DrawProgress(std::u16string_view text) {
  if (!showsProgress_) return;
  std::u16string line(text);
  std::size_t width = TerminalColumns() - 1;
  if (line.size() > width) line.resize(width);
  std::string out = "\r" + ToUtf8(line);
  if (line.size() < progressWidth_) out += std::string(progressWidth_ - line.size(), ' ');
  progressWidth_ = line.size();
  progressDrawn_ = true;
  WriteAll(STDERR_FILENO, out);
}

void ConsoleTerminal::ClearProgress() {
  if (!progressDrawn_) return;
  WriteAll(STDERR_FILENO, "\r" + std::string(progressWidth_, ' ') + "\r");
  progressDrawn_ = false;
  progressWidth_ = 0;
}

std::optional<std::u16string> ConsoleTerminal::AskLine(std::u16string_view prompt) {
  return ReadAnswer(prompt, false);
}

std::optional<std::u16string> ConsoleTerminal::AskHidden(std::u16string_view prompt) {
  return ReadAnswer(prompt, true);
}

std::optional<std::u16string> ConsoleTerminal::ReadAnswer(std::u16string_view prompt, bool hidden) {
  if (!canAsk_ || Interrupted()) return std::nullopt;
  ClearProgress();
  // The line breaks of a prompt are its own; what it quotes is escaped line by line.
  std::string shown;
  for (std::size_t start = 0;;) {
    const std::size_t end = prompt.find(u'\n', start);
    shown += ToUtf8(prompt.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) break;
    shown += '\n';
    start = end + 1;
  }
  WriteAll(STDERR_FILENO, shown);
  termios saved{};
  bool echoOff = false;
  if (hidden && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  std::string line;
  bool ended = false;
  for (;;) {
    // Wait in short slices: a Ctrl-C that lands before the read starts must still end
    // the question, and a blocking read would never see it.
    if (Interrupted()) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, 100);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    char c = 0;
    ssize_t n = ready > 0 ? read(STDIN_FILENO, &c, 1) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { ended = true; break; }
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::u16string answer = Utf8ToWide(line);
  // The typed bytes may be a password: overwrite them before they are freed.
  volatile char* wipe = line.data();
  for (std::size_t i = 0; i < line.size(); ++i) wipe[i] = 0;
  if (ended && answer.empty()) {
    WriteAll(STDERR_FILENO, "\n");
    return std::nullopt;
  }
  if (Interrupted()) return std::nullopt;
  return answer;
}

}  // namespace tobrix
