// console_terminal_console.cpp - the terminal on POSIX: isatty, termios for hidden input,
// a SIGINT handler that only sets a flag, UTF-8 output on stderr.
#include "sfx/console_terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tobrix {
namespace {

// A signal handler can reach nothing but a flag of this kind.
volatile sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
  if (gInterrupted) {
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    return;
  }
  gInterrupted = 1;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Lenient UTF-8 decoding of what the user typed; invalid bytes become U+FFFD.
std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = 0;
    std::size_t extra = 0;
    if (b < 0x80) { c = b; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { out += u'\uFFFD'; ++i; continue; }
    if (i + extra >= text.size() + (extra == 0 ? 1 : 0) && extra > 0 && i + extra > text.size() - 1 + 1) {
      out += u'\uFFFD';
      break;
    }
    bool ok = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!ok) { out += u'\uFFFD'; ++i; continue; }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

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
  sigaction(SIGINT, &sa, nullptr);
}

ConsoleTerminal::~ConsoleTerminal() {
  ClearProgress();
  signal(SIGINT, SIG_DFL);
}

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
  WriteAll(STDERR_FILENO, ToUtf8(prompt));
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
    char c = 0;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR && !Interrupted()) continue;
    if (n <= 0) { ended = true; break; }
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::u16string answer = FromUtf8(line);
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
