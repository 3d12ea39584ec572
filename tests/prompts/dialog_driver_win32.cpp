// dialog_driver_win32.cpp - the timer that finds the test's dialog and acts on it.
#include "dialog_driver_win32.h"

namespace tobrix::testing {
namespace {

// Runs an action against a modal dialog from a thread timer, because the call that shows the
// dialog blocks the test. The constructor publishes the driver in armed and starts the timer; the
// dialog's own message loop then dispatches Tick, which hands over to OnTick. OnTick searches the
// thread's windows by class and caption, runs the action once on a match, and otherwise counts
// towards giving up: 1000 ticks of 20 ms are 20 seconds.
constexpr UINT kTickMs = 20;
constexpr int kGiveUpTicks = 1000;

DialogDriver* armed = nullptr;  // the one driver whose timer is running

struct Search {
  const std::wstring* caption;  // null: any dialog
  HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  if (search->caption != nullptr) {
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    if (*search->caption != caption) return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND ThreadDialog(const std::wstring* caption) {
  Search search{caption};
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

DialogDriver::DialogDriver(std::wstring caption, Action action)
    : caption_(std::move(caption)), action_(std::move(action)) {
  armed = this;
  timer_ = SetTimer(nullptr, 0, kTickMs, &DialogDriver::Tick);
}

DialogDriver::~DialogDriver() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
  // A driver created later may have taken over armed, and its registration must survive this
  // destructor.
  if (armed == this) armed = nullptr;
}

void CALLBACK DialogDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (armed != nullptr) armed->OnTick();
}

void DialogDriver::OnTick() {
  if (!acted_) {
    if (HWND dialog = ThreadDialog(&caption_)) {
      // Set before the action runs: if the action pumps messages, a nested tick must not start it
      // a second time.
      acted_ = true;
      ticks_ = 0;
      action_(dialog);
      return;
    }
  }
  // Not found, or still open long after the action: end whatever dialog is up.
  if (++ticks_ < kGiveUpTicks) return;
  ticks_ = 0;
  if (HWND other = ThreadDialog(nullptr)) EndDialog(other, kGaveUp);
}

std::wstring ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return L"<no item " + std::to_wstring(id) + L">";
  // One character more than the length, for the terminator GetWindowTextW writes; the resize drops
  // it again.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PressCloseBox(HWND dialog) { SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

void PressEscape(HWND dialog) {
  HWND focus = GetFocus();
  HWND target = focus != nullptr && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
  // Posted, because the dialog loop recognises Escape on messages it takes from the queue; a sent
  // message would go straight to the window procedure.
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(target, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
}

}  // namespace tobrix::testing
