// tobrix_driver.cpp - test driver run inside Wine: starts an installer and works its windows step by step.
//
// Usage: tobrix_driver.exe [--timeout MS] [--steps FILE] [STEP ...]
//   Steps come from FILE (UTF-8, one a line, blank lines and lines starting with # ignored)
//   and then from the further arguments, one step each. --timeout sets the default time
//   a step may take (30000 ms). Exit code: 0 every step passed, 1 a step failed, 2 bad
//   usage or step syntax, 3 the installer could not be started.
//
// Words of a step are separated by blanks. A word in double quotes may hold blanks and
// the escapes \\ \" \n \r \t; outside quotes a backslash is an ordinary character.
// Any step but cwd and start may end with timeout=MS.
//
//   cwd FOLDER                 current folder for the installer (rest of the line, as is)
//   start COMMAND LINE         starts the installer (rest of the line, as is: the quoted
//                              program path and its arguments)
//   wait MATCH...               waits until a top-level window of the installer (or of a
//                              process it started, such as an elevated copy) matches
//                              MATCH; it becomes the current window. MATCH words:
//                                title=T   caption is T        title^=T  caption starts with T
//                                title~=T  caption contains T  class=C   window class is C
//                                visible   the window is visible
//   gone [MATCH...]             waits until no window matches MATCH (without MATCH: until the
//                              current window is destroyed); then the window that was
//                              current before the destroyed one is current again
//   click ID [force]           presses button ID of the current window: posts WM_COMMAND
//                              BN_CLICKED to its parent, so a handler that opens a modal
//                              dialog never blocks the driver. Waits until the button is
//                              enabled and visible, unless force is given.
//   close                      presses the close box of the current window (posts
//                              WM_SYSCOMMAND SC_CLOSE; a dialog turns it into IDCANCEL)
//   settext ID TEXT            sets the text of control ID (WM_SETTEXT)
//   text TARGET OP TEXT        waits until the text of TARGET satisfies OP: equals,
//                              contains, prefix or lacks. TARGET is a control id or title
//                              (the current window's caption).
//   print TARGET               prints "value N: TEXT" (escaped as in quoted words)
//   items ID                   prints "value N: TEXT" for each item of the drop-down list
//                              (combo box) ID, in list order
//   state ID WORD...           waits until control ID is enabled/disabled/visible/hidden
//                              (visible means the control's own WS_VISIBLE style)
//   format ID TEXT [EXPECT...] finds TEXT in rich-edit control ID, prints its format as
//                              "format N: bold=yes|no|mixed color=auto|R,G,B|mixed" and
//                              waits until it matches EXPECT: bold, plain, auto, color=R,G,B
//   exit [CODE]                waits until the installer ends and prints "exit CODE"; with
//                              CODE given, fails when the exit code differs. Then prints
//                              "child PID exit CODE" (or "child PID still running") for
//                              each process the installer started that the driver saw
//   dump                       prints every window of the installer with its controls,
//                              their places, sizes, styles and extended styles
//   sleep MS                   waits MS milliseconds
//   waitfile PATH              waits until a file or folder PATH exists (a test's signal)
// When the last step is not exit, an exit step without CODE is run after it.
// Each passed step prints "ok N: STEP". A failed step prints "FAIL N: STEP: REASON" and a
// dump of the installer's windows, ends the installer and the processes it started, and
// the driver returns 1. Output is UTF-8 on standard output.
#include <windows.h>
#include <richedit.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/wine/escaped_text.h"
#include <vector>

namespace {

constexpr DWORD kPollMs = 40;
constexpr UINT kAnswerMs = 5000;  // longest wait for a window of the installer to answer a message

// A kernel handle, closed with its owner.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
  HANDLE Get() const { return h_; }

 private:
  void Close() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE h_ = nullptr;
};

// ---- output ----------------------------------------------------------------------------

void Out(const std::wstring& line) {
  std::wstring text = line + L"\n";
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring Escape(const std::wstring& s) { return EscapeText(s, true); }

std::wstring Hex(const void* p) {
  wchar_t buf[32];
  swprintf(buf, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

// ---- steps -----------------------------------------------------------------------------

struct Step {
  int number = 0;
  std::wstring source;          // the step as written
  std::wstring verb;
  std::vector<std::wstring> words;  // after the verb, unquoted
  std::wstring rest;            // the text after the verb, as is (cwd, start)
  DWORD timeout = 0;
};

// Splits a step into words; false with a reason on an unterminated quote or a bad escape.
bool SplitWords(const std::wstring& line, std::vector<std::wstring>& words, std::wstring& error) {
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) return true;
    std::wstring word;
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') {
      if (line[i] != L'"') { word += line[i++]; continue; }
      ++i;
      bool closed = false;
      while (i < line.size()) {
        wchar_t c = line[i++];
        if (c == L'"') { closed = true; break; }
        if (c != L'\\') { word += c; continue; }
        if (i >= line.size()) break;
        wchar_t e = line[i++];
        switch (e) {
          case L'\\': word += L'\\'; break;
          case L'"': word += L'"'; break;
          case L'n': word += L'\n'; break;
          case L'r': word += L'\r'; break;
          case L't': word += L'\t'; break;
          default: error = std::wstring(L"unknown escape \\") + e; return false;
        }
      }
      if (!closed) { error = L"unterminated quote"; return false; }
    }
    words.push_back(word);
  }
}

bool ParseStep(const std::wstring& line, Step& step, DWORD defaultTimeout, std::wstring& error) {
  step.source = line;
  size_t start = line.find_first_not_of(L" \t");
  size_t end = line.find_first_of(L" \t", start);
  step.verb = line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  if (end != std::wstring::npos) {
    size_t r = line.find_first_not_of(L" \t", end);
    if (r != std::wstring::npos) step.rest = line.substr(r);
  }
  step.timeout = defaultTimeout;
  static const wchar_t* const kVerbs[] = {L"cwd", L"start", L"wait", L"gone", L"click", L"settext", L"text",
                                          L"print", L"state", L"format", L"close", L"exit", L"dump", L"sleep",
                                          L"items", L"waitfile"};
  bool known = false;
  for (const wchar_t* verb : kVerbs) known = known || step.verb == verb;
  if (!known) { error = L"unknown step " + step.verb; return false; }
  if (step.verb == L"cwd" || step.verb == L"start") return true;
  if (!SplitWords(step.rest, step.words, error)) return false;
  if (!step.words.empty() && step.words.back().rfind(L"timeout=", 0) == 0) {
    step.timeout = static_cast<DWORD>(wcstoul(step.words.back().c_str() + 8, nullptr, 10));
    step.words.pop_back();
  }
  return true;
}

// ---- windows of the installer ------------------------------------------------------------

std::wstring Caption(HWND w) {
  wchar_t buf[1024] = L"";
  GetWindowTextW(w, buf, 1024);
  return buf;
}

std::wstring ClassOf(HWND w) {
  wchar_t buf[256] = L"";
  GetClassNameW(w, buf, 256);
  return buf;
}

// The text of a control of another process; nullopt when it does not answer in time.
std::optional<std::wstring> ControlText(HWND w) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kAnswerMs, &length)) return std::nullopt;
  std::vector<wchar_t> buf(length + 2, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL, kAnswerMs, &got))
    return std::nullopt;
  return std::wstring(buf.data(), got);
}

DWORD ProcessIdOf(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid;
}

std::vector<HWND> TopWindows(const std::vector<DWORD>& pids) {
  struct Ctx { const std::vector<DWORD>* pids; std::vector<HWND> found; } ctx{&pids, {}};
  EnumWindows([](HWND w, LPARAM p) -> BOOL {
    auto* c = reinterpret_cast<Ctx*>(p);
    if (std::find(c->pids->begin(), c->pids->end(), ProcessIdOf(w)) != c->pids->end()) c->found.push_back(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, [](HWND w, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindControl(HWND parent, int id) {
  if (HWND w = GetDlgItem(parent, id)) return w;
  for (HWND w : Descendants(parent))
    if (GetDlgCtrlID(w) == id) return w;
  return nullptr;
}

bool OwnStyleVisible(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

// " rect=X,Y,WxH style=0x... exstyle=0x...", X and Y on the screen for a top window (which
// also gets " client=WxH") and in the top window's client coordinates for a control.
std::wstring Geometry(HWND w, HWND top) {
  RECT r{};
  GetWindowRect(w, &r);
  if (w != top) MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
  if (r.left > r.right) std::swap(r.left, r.right);  // mirrored client coordinates
  wchar_t buf[160];
  swprintf(buf, 160, L" rect=%ld,%ld,%ldx%ld style=0x%08lx exstyle=0x%08lx", r.left, r.top, r.right - r.left,
           r.bottom - r.top, static_cast<unsigned long>(GetWindowLongW(w, GWL_STYLE)),
           static_cast<unsigned long>(GetWindowLongW(w, GWL_EXSTYLE)));
  std::wstring text = buf;
  if (w == top) {
    RECT c{};
    GetClientRect(w, &c);
    swprintf(buf, 160, L" client=%ldx%ld", c.right, c.bottom);
    text += buf;
  }
  return text;
}

void Dump(const std::vector<DWORD>& pids) {
  std::vector<HWND> tops = TopWindows(pids);
  std::wstring list;
  for (DWORD pid : pids) list += (list.empty() ? L"" : L", ") + std::to_wstring(pid);
  Out(L"windows of processes " + list + L": " + std::to_wstring(tops.size()));
  for (HWND w : tops) {
    Out(L"window " + Hex(w) + L" process=" + std::to_wstring(ProcessIdOf(w)) + L" class=\"" + Escape(ClassOf(w)) +
        L"\" title=\"" + Escape(Caption(w)) + L"\" " + (IsWindowVisible(w) ? L"visible" : L"hidden") + L" " +
        (IsWindowEnabled(w) ? L"enabled" : L"disabled") + L" owner=" + Hex(GetWindow(w, GW_OWNER)) + Geometry(w, w));
    for (HWND c : Descendants(w)) {
      if (!IsWindow(c)) continue;  // destroyed while the list was walked
      std::optional<std::wstring> text = ControlText(c);
      Out(L"  id=" + std::to_wstring(GetDlgCtrlID(c)) + L" class=\"" + Escape(ClassOf(c)) + L"\" text=" +
          (text ? L"\"" + Escape(*text) + L"\"" : std::wstring(L"(no answer)")) + L" " +
          (OwnStyleVisible(c) ? L"visible" : L"hidden") + L" " + (IsWindowEnabled(c) ? L"enabled" : L"disabled") +
          L" parent=" + Hex(GetParent(c)) + Geometry(c, w));
    }
  }
}

struct WindowMatch {
  std::optional<std::wstring> title, titlePrefix, titlePart, cls;
  bool visible = false;
};

bool ParseMatch(const std::vector<std::wstring>& words, WindowMatch& match, std::wstring& error) {
  for (const std::wstring& w : words) {
    if (w.rfind(L"title=", 0) == 0) match.title = w.substr(6);
    else if (w.rfind(L"title^=", 0) == 0) match.titlePrefix = w.substr(7);
    else if (w.rfind(L"title~=", 0) == 0) match.titlePart = w.substr(7);
    else if (w.rfind(L"class=", 0) == 0) match.cls = w.substr(6);
    else if (w == L"visible") match.visible = true;
    else { error = L"unknown window condition " + w; return false; }
  }
  return true;
}

bool Matches(HWND w, const WindowMatch& match) {
  std::wstring caption = Caption(w);
  if (match.title && caption != *match.title) return false;
  if (match.titlePrefix && caption.rfind(*match.titlePrefix, 0) != 0) return false;
  if (match.titlePart && caption.find(*match.titlePart) == std::wstring::npos) return false;
  if (match.cls && ClassOf(w) != *match.cls) return false;
  if (match.visible && !IsWindowVisible(w)) return false;
  return true;
}

// Wine starts these for a program now and then (the desktop window, the console); they are
// not the installer's doing.
bool WineHousekeeping(const wchar_t* exe) {
  static const wchar_t* const kNames[] = {L"explorer.exe", L"conhost.exe", L"services.exe", L"winedevice.exe",
                                          L"plugplay.exe", L"svchost.exe", L"rpcss.exe"};
  for (const wchar_t* name : kNames)
    if (_wcsicmp(exe, name) == 0) return true;
  return false;
}

// ---- rich-edit formats through memory of the installer's process ---------------------------

class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, size_t size) : process_(process), size_(size) {
    p_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  ~RemoteBuffer() { if (p_) VirtualFreeEx(process_, p_, 0, MEM_RELEASE); }
  bool Ok() const { return p_ != nullptr; }
  char* At(size_t offset) const { return static_cast<char*>(p_) + offset; }
  bool Write(size_t offset, const void* data, size_t n) const {
    SIZE_T done = 0;
    return offset + n <= size_ && WriteProcessMemory(process_, At(offset), data, n, &done) && done == n;
  }
  bool Read(size_t offset, void* data, size_t n) const {
    SIZE_T done = 0;
    return offset + n <= size_ && ReadProcessMemory(process_, At(offset), data, n, &done) && done == n;
  }
 private:
  HANDLE process_;
  void* p_ = nullptr;
  size_t size_;
};

// The rich edit's text with one character per position (paragraphs end in a lone CR).
std::optional<std::wstring> RichText(HANDLE process, HWND edit) {
  RemoteBuffer len(process, sizeof(GETTEXTLENGTHEX));
  GETTEXTLENGTHEX gl{GTL_NUMCHARS | GTL_PRECISE, 1200};
  DWORD_PTR chars = 0;
  if (!len.Ok() || !len.Write(0, &gl, sizeof gl) ||
      !SendMessageTimeoutW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(len.At(0)), 0, SMTO_NORMAL, kAnswerMs, &chars))
    return std::nullopt;
  size_t bytes = (chars + 1) * sizeof(wchar_t);
  RemoteBuffer buf(process, sizeof(GETTEXTEX) + bytes);
  GETTEXTEX gt{};
  gt.cb = static_cast<DWORD>(bytes);
  gt.flags = GT_DEFAULT;
  gt.codepage = 1200;
  DWORD_PTR got = 0;
  if (!buf.Ok() || !buf.Write(0, &gt, sizeof gt) ||
      !SendMessageTimeoutW(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(buf.At(0)),
                           reinterpret_cast<LPARAM>(buf.At(sizeof gt)), SMTO_NORMAL, kAnswerMs, &got))
    return std::nullopt;
  std::wstring text(got, L'\0');
  if (got && !buf.Read(sizeof gt, text.data(), got * sizeof(wchar_t))) return std::nullopt;
  return text;
}

// Describes the format of the first place where `part` occurs; nullopt when it does not.
std::optional<std::wstring> FormatOf(HANDLE process, HWND edit, const std::wstring& part, std::wstring& why) {
  std::optional<std::wstring> text = RichText(process, edit);
  if (!text) { why = L"the rich edit does not answer"; return std::nullopt; }
  size_t at = text->find(part);
  if (at == std::wstring::npos) { why = L"text not found in \"" + Escape(*text) + L"\""; return std::nullopt; }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(edit, EM_SETSEL, at, at + part.size(), SMTO_NORMAL, kAnswerMs, &ignored);
  RemoteBuffer cf(process, sizeof(CHARFORMAT2W));
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  if (!cf.Ok() || !cf.Write(0, &f, sizeof f) ||
      !SendMessageTimeoutW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(cf.At(0)), SMTO_NORMAL, kAnswerMs,
                           &ignored) ||
      !cf.Read(0, &f, sizeof f)) {
    why = L"EM_GETCHARFORMAT failed";
    return std::nullopt;
  }
  std::wstring bold = !(f.dwMask & CFM_BOLD) ? L"mixed" : (f.dwEffects & CFE_BOLD) ? L"yes" : L"no";
  std::wstring color;
  if (!(f.dwMask & CFM_COLOR)) color = L"mixed";
  else if (f.dwEffects & CFE_AUTOCOLOR) color = L"auto";
  else color = std::to_wstring(GetRValue(f.crTextColor)) + L"," + std::to_wstring(GetGValue(f.crTextColor)) + L"," +
               std::to_wstring(GetBValue(f.crTextColor));
  return L"bold=" + bold + L" color=" + color;
}

// ---- running the steps -------------------------------------------------------------------

class Driver {
 public:
  int Run(std::vector<Step>& steps) {
    bool sawExit = false;
    for (Step& step : steps) {
      std::wstring why;
      if (!Do(step, why)) return Fail(step, why);
      Out(L"ok " + std::to_wstring(step.number) + L": " + step.source);
      sawExit = step.verb == L"exit";
    }
    if (!sawExit && process_.Get()) {
      Step last;
      last.number = static_cast<int>(steps.size()) + 1;
      last.source = last.verb = L"exit";
      last.timeout = defaultTimeout;
      std::wstring why;
      if (!Do(last, why)) return Fail(last, why);
    }
    return 0;
  }

  DWORD defaultTimeout = 30000;
  bool startFailed = false;

 private:
  int Fail(const Step& step, const std::wstring& why) {
    Out(L"FAIL " + std::to_wstring(step.number) + L": " + step.source + L": " + why);
    if (process_.Get()) {
      Dump(Pids());
      if (WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.Get(), 254);
        Out(L"the installer was ended by the driver");
      }
      for (const auto& [pid, handle] : children_) {
        if (WaitForSingleObject(handle->Get(), 0) != WAIT_TIMEOUT) continue;
        TerminateProcess(handle->Get(), 254);
        Out(L"process " + std::to_wstring(pid) + L" was ended by the driver");
      }
    }
    return startFailed ? 3 : 1;
  }

  bool Ended() const { return process_.Get() && WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0; }

  std::wstring EndedReason() const {
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    return L"the installer ended with exit code " + std::to_wstring(code);
  }

  // Polls `ready` until it holds, the step's time runs out or (unless `endOk`) the installer ends.
  bool Poll(const Step& step, const std::function<bool()>& ready, std::wstring& why, bool endOk = false) {
    DWORD begin = GetTickCount();
    while (true) {
      if (ready()) return true;
      if (!endOk && Ended()) {
        if (ready()) return true;
        why = (why.empty() ? L"" : why + L"; ") + EndedReason();
        return false;
      }
      if (GetTickCount() - begin >= step.timeout) {
        why = (why.empty() ? L"" : why + L"; ") + L"timed out after " + std::to_wstring(step.timeout) + L" ms";
        return false;
      }
      Sleep(kPollMs);
    }
  }

  bool NeedProcess(std::wstring& why) {
    if (!process_.Get()) { why = L"no installer started"; return false; }
    return true;
  }

  bool NeedWindow(std::wstring& why) {
    if (!NeedProcess(why)) return false;
    if (!current_) { why = L"no current window (wait for one first)"; return false; }
    if (!IsWindow(current_)) { why = L"the current window was destroyed (gone makes the one below it current)"; return false; }
    return true;
  }

  bool Id(const Step& step, size_t index, int& id, std::wstring& why) {
    if (step.words.size() <= index) { why = L"control id missing"; return false; }
    wchar_t* end = nullptr;
    id = static_cast<int>(wcstol(step.words[index].c_str(), &end, 0));
    if (!end || *end) { why = L"bad control id " + step.words[index]; return false; }
    return true;
  }

  // The text of a target word: a control id of the current window, or title.
  bool TargetText(const std::wstring& target, std::wstring& text, std::wstring& why) {
    if (target == L"title") { text = Caption(current_); return true; }
    wchar_t* end = nullptr;
    int id = static_cast<int>(wcstol(target.c_str(), &end, 0));
    if (!end || *end) { why = L"bad target " + target; return false; }
    HWND c = FindControl(current_, id);
    if (!c) { why = L"no control " + target; return false; }
    std::optional<std::wstring> t = ControlText(c);
    if (!t) { why = L"control " + target + L" does not answer"; return false; }
    text = *t;
    return true;
  }

  bool Do(Step& step, std::wstring& why) {
    const std::wstring& v = step.verb;
    if (v == L"cwd") { cwd_ = step.rest; return true; }
    if (v == L"start") return Start(step, why);
    if (v == L"sleep") { Sleep(step.words.empty() ? 0 : wcstoul(step.words[0].c_str(), nullptr, 10)); return true; }
    if (v == L"waitfile") {
      if (step.words.size() != 1) { why = L"waitfile needs one path"; return false; }
      why = L"no " + step.words[0];
      return Poll(step, [&] { return GetFileAttributesW(step.words[0].c_str()) != INVALID_FILE_ATTRIBUTES; }, why);
    }
    if (!NeedProcess(why)) return false;
    if (v == L"dump") { Dump(Pids()); return true; }
    if (v == L"exit") return Exit(step, why);
    if (v == L"wait" || v == L"gone") {
      WindowMatch match;
      if (!ParseMatch(step.words, match, why)) return false;
      if (v == L"wait") {
        HWND found = nullptr;
        if (!Poll(step, [&] {
              for (HWND w : TopWindows(Pids()))
                if (Matches(w, match)) { found = w; return true; }
              return false;
            }, why))
          return false;
        if (windows_.empty() || windows_.back() != found) windows_.push_back(found);
        current_ = found;
        return true;
      }
      HWND target = current_;
      bool anyMatch = !step.words.empty();
      if (!anyMatch && !target) { why = L"no current window"; return false; }
      if (!Poll(step, [&] {
            if (!anyMatch) return !IsWindow(target);
            for (HWND w : TopWindows(Pids()))
              if (Matches(w, match)) return false;
            return true;
          }, why, true))
        return false;
      // The window under a closed one is current again, as it is for the user.
      while (!windows_.empty() && !IsWindow(windows_.back())) windows_.pop_back();
      current_ = windows_.empty() ? nullptr : windows_.back();
      return true;
    }
    if (!NeedWindow(why)) return false;
    if (v == L"click") {
      int id;
      if (!Id(step, 0, id, why)) return false;
      bool force = step.words.size() > 1 && step.words[1] == L"force";
      HWND button = nullptr;
      if (!Poll(step, [&] {
            button = FindControl(current_, id);
            if (!button) { why = L"no control " + std::to_wstring(id); return false; }
            if (!force && !IsWindowEnabled(button)) { why = L"control " + std::to_wstring(id) + L" is disabled"; return false; }
            if (!force && !IsWindowVisible(button)) { why = L"control " + std::to_wstring(id) + L" is not visible"; return false; }
            return true;
          }, why))
        return false;
      // Posted, not sent: the installer's handler may run a modal loop for a long time.
      if (!PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
        why = L"PostMessage failed";
        return false;
      }
      return true;
    }
    if (v == L"close") {
      if (!PostMessageW(current_, WM_SYSCOMMAND, SC_CLOSE, 0)) {
        why = L"PostMessage failed";
        return false;
      }
      return true;
    }
    if (v == L"settext") {
      int id;
      if (!Id(step, 0, id, why)) return false;
      if (step.words.size() != 2) { why = L"settext needs an id and one text word"; return false; }
      HWND c = FindControl(current_, id);
      if (!c) { why = L"no control " + step.words[0]; return false; }
      DWORD_PTR r = 0;
      if (!SendMessageTimeoutW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.words[1].c_str()), SMTO_NORMAL, kAnswerMs, &r)) {
        why = L"control does not answer";
        return false;
      }
      return true;
    }
    if (v == L"print") {
      if (step.words.size() != 1) { why = L"print needs one target"; return false; }
      std::wstring text;
      if (!TargetText(step.words[0], text, why)) return false;
      Out(L"value " + std::to_wstring(step.number) + L": " + Escape(text));
      return true;
    }
    if (v == L"items") {
      int id;
      if (!Id(step, 0, id, why)) return false;
      HWND c = FindControl(current_, id);
      if (!c) { why = L"no control " + step.words[0]; return false; }
      DWORD_PTR count = 0;
      if (!SendMessageTimeoutW(c, CB_GETCOUNT, 0, 0, SMTO_NORMAL, kAnswerMs, &count) || static_cast<LRESULT>(count) < 0) {
        why = L"no list to read";
        return false;
      }
      for (WPARAM i = 0; i < count; ++i) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(c, CB_GETLBTEXTLEN, i, 0, SMTO_NORMAL, kAnswerMs, &length);
        std::wstring item(static_cast<size_t>(length) + 1, L'\0');
        DWORD_PTR got = 0;
        SendMessageTimeoutW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()), SMTO_NORMAL, kAnswerMs, &got);
        item.resize(static_cast<LRESULT>(got) > 0 ? static_cast<size_t>(got) : 0);
        Out(L"value " + std::to_wstring(step.number) + L": " + Escape(item));
      }
      return true;
    }
    if (v == L"text") {
      if (step.words.size() != 3) { why = L"text needs a target, an operator and a text"; return false; }
      const std::wstring &op = step.words[1], &want = step.words[2];
      if (op != L"equals" && op != L"contains" && op != L"prefix" && op != L"lacks") { why = L"unknown operator " + op; return false; }
      std::wstring text;
      return Poll(step, [&] {
        std::wstring err;
        if (!TargetText(step.words[0], text, err)) { why = err; return false; }
        bool ok = op == L"equals" ? text == want
                : op == L"contains" ? text.find(want) != std::wstring::npos
                : op == L"prefix" ? text.rfind(want, 0) == 0
                : text.find(want) == std::wstring::npos;
        why = L"text is \"" + Escape(text) + L"\"";
        return ok;
      }, why);
    }
    if (v == L"state") {
      int id;
      if (!Id(step, 0, id, why)) return false;
      if (step.words.size() < 2) { why = L"state needs at least one of enabled, disabled, visible, hidden"; return false; }
      for (size_t i = 1; i < step.words.size(); ++i) {
        const std::wstring& s = step.words[i];
        if (s != L"enabled" && s != L"disabled" && s != L"visible" && s != L"hidden") { why = L"unknown state " + s; return false; }
      }
      return Poll(step, [&] {
        HWND c = FindControl(current_, id);
        if (!c) { why = L"no control " + std::to_wstring(id); return false; }
        bool enabled = IsWindowEnabled(c), visible = OwnStyleVisible(c);
        why = std::wstring(L"control is ") + (enabled ? L"enabled" : L"disabled") + L" and " + (visible ? L"visible" : L"hidden");
        for (size_t i = 1; i < step.words.size(); ++i) {
          const std::wstring& s = step.words[i];
          if ((s == L"enabled" && !enabled) || (s == L"disabled" && enabled) || (s == L"visible" && !visible) ||
              (s == L"hidden" && visible))
            return false;
        }
        return true;
      }, why);
    }
    if (v == L"format") {
      int id;
      if (!Id(step, 0, id, why)) return false;
      if (step.words.size() < 2) { why = L"format needs an id and a text"; return false; }
      std::vector<std::wstring> expect;
      for (size_t i = 2; i < step.words.size(); ++i) {
        const std::wstring& e = step.words[i];
        if (e == L"bold") expect.push_back(L"bold=yes");
        else if (e == L"plain") expect.push_back(L"bold=no");
        else if (e == L"auto") expect.push_back(L"color=auto");
        else if (e.rfind(L"color=", 0) == 0) expect.push_back(e);
        else { why = L"unknown format " + e; return false; }
      }
      std::wstring seen;
      bool ok = Poll(step, [&] {
        HWND c = FindControl(current_, id);
        if (!c) { why = L"no control " + std::to_wstring(id); return false; }
        HANDLE owner = ProcessOf(c);
        if (!owner) { why = L"cannot open the process of control " + std::to_wstring(id); return false; }
        std::optional<std::wstring> f = FormatOf(owner, c, step.words[1], why);
        if (!f) return false;
        seen = *f;
        why = L"format is " + seen;
        for (const std::wstring& e : expect)
          if ((L" " + seen + L" ").find(L" " + e + L" ") == std::wstring::npos) return false;
        return true;
      }, why);
      if (!seen.empty()) Out(L"format " + std::to_wstring(step.number) + L": " + seen);
      return ok;
    }
    why = L"unknown step " + v;
    return false;
  }

  bool Start(const Step& step, std::wstring& why) {
    if (process_.Get()) { why = L"an installer was already started"; return false; }
    std::vector<wchar_t> cmd(step.rest.begin(), step.rest.end());
    cmd.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd_.empty() ? nullptr : cwd_.c_str(), &si,
                        &pi)) {
      startFailed = true;
      why = L"CreateProcessW failed with error " + std::to_wstring(GetLastError());
      return false;
    }
    CloseHandle(pi.hThread);
    process_.Reset(pi.hProcess);
    pid_ = pi.dwProcessId;
    Out(L"started process " + std::to_wstring(pid_));
    return true;
  }

  bool Exit(const Step& step, std::wstring& why) {
    DWORD begin = GetTickCount();
    while (WaitForSingleObject(process_.Get(), kPollMs) != WAIT_OBJECT_0) {
      Pids();  // so that a process the installer starts and waits for is known and reported
      if (GetTickCount() - begin >= step.timeout) {
        why = L"the installer is still running after " + std::to_wstring(step.timeout) + L" ms";
        return false;
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    Out(L"exit " + std::to_wstring(code));
    for (const auto& [pid, handle] : children_) {
      DWORD childCode = STILL_ACTIVE;
      if (WaitForSingleObject(handle->Get(), 0) == WAIT_OBJECT_0) GetExitCodeProcess(handle->Get(), &childCode);
      Out(L"child " + std::to_wstring(pid) +
          (childCode == STILL_ACTIVE ? std::wstring(L" still running") : L" exit " + std::to_wstring(childCode)));
    }
    if (!step.words.empty() && std::to_wstring(code) != step.words[0]) {
      why = L"exit code " + std::to_wstring(code) + L", expected " + step.words[0];
      return false;
    }
    return true;
  }

  // The installer and every process it started (an elevated copy, a setup program), found
  // through the parent links of a process snapshot; a child's handle is kept from the
  // moment it is seen, so its exit code can be read after it ended.
  std::vector<DWORD> Pids() {
    std::vector<DWORD> pids;
    if (!process_.Get()) return pids;
    pids.push_back(pid_);
    for (const auto& child : children_) pids.push_back(child.first);
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snap.Get() == INVALID_HANDLE_VALUE) return pids;
    std::vector<PROCESSENTRY32W> all;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap.Get(), &e); more; more = Process32NextW(snap.Get(), &e)) all.push_back(e);
    for (bool grew = true; grew;) {
      grew = false;
      for (const PROCESSENTRY32W& p : all) {
        bool known = std::find(pids.begin(), pids.end(), p.th32ProcessID) != pids.end();
        bool parentKnown = std::find(pids.begin(), pids.end(), p.th32ParentProcessID) != pids.end();
        if (known || !parentKnown || WineHousekeeping(p.szExeFile)) continue;
        HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE | PROCESS_VM_OPERATION | PROCESS_VM_READ |
                                   PROCESS_VM_WRITE,
                               FALSE, p.th32ProcessID);
        if (!h) continue;
        children_.emplace_back(p.th32ProcessID, std::make_unique<Handle>(h));
        pids.push_back(p.th32ProcessID);
        Out(L"process " + std::to_wstring(p.th32ProcessID) + L" started by " + std::to_wstring(p.th32ParentProcessID));
        grew = true;
      }
    }
    return pids;
  }

  HANDLE ProcessOf(HWND w) {
    DWORD pid = ProcessIdOf(w);
    if (pid == pid_) return process_.Get();
    for (const auto& child : children_)
      if (child.first == pid) return child.second->Get();
    return nullptr;
  }

  Handle process_;
  DWORD pid_ = 0;
  std::vector<std::pair<DWORD, std::unique_ptr<Handle>>> children_;
  HWND current_ = nullptr;
  std::vector<HWND> windows_;  // the windows waited for, the current one last
  std::wstring cwd_;
};

bool ReadStepFile(const std::wstring& path, std::vector<std::wstring>& lines) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    std::wstring line = text.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
    if (end == std::wstring::npos) break;
    pos = end + 1;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Driver driver;
  std::vector<std::wstring> lines;
  int i = 1;
  for (; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--timeout" && i + 1 < argc) {
      driver.defaultTimeout = static_cast<DWORD>(wcstoul(argv[++i], nullptr, 10));
    } else if (a == L"--steps" && i + 1 < argc) {
      if (!ReadStepFile(argv[++i], lines)) {
        Out(L"cannot read the step file " + std::wstring(argv[i]));
        return 2;
      }
    } else {
      break;
    }
  }
  for (; i < argc; ++i) lines.push_back(argv[i]);

  std::vector<Step> steps;
  for (const std::wstring& line : lines) {
    size_t first = line.find_first_not_of(L" \t");
    if (first == std::wstring::npos || line[first] == L'#') continue;
    Step step;
    step.number = static_cast<int>(steps.size()) + 1;
    std::wstring error;
    if (!ParseStep(line.substr(first), step, driver.defaultTimeout, error)) {
      Out(L"bad step " + std::to_wstring(step.number) + L": " + line + L": " + error);
      return 2;
    }
    steps.push_back(step);
  }
  if (steps.empty()) {
    Out(L"usage: tobrix_driver.exe [--timeout MS] [--steps FILE] [STEP ...] (see the source for the steps)");
    return 2;
  }
  return driver.Run(steps);
}
