// dialog_driver_win32.h - answers a modal dialog of the test's own thread the way a user
// would: once the dialog is up, an action reads its controls and presses its buttons from
// inside the dialog's message loop.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tobrix::testing {

class DialogDriver {
 public:
  using Action = std::function<void(HWND dialog)>;

  // Arms the driver: the first visible, enabled dialog of this thread whose caption is
  // caption gets action, once. When no such dialog turns up, or one is still open long
  // after the action, the dialog that is up is ended with kGaveUp (after about 20 seconds
  // of ticks), so that a wrong caption or a dead button fails the test instead of hanging it.
  DialogDriver(std::wstring caption, Action action);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  static constexpr INT_PTR kGaveUp = 0x7E57;

  [[nodiscard]] bool acted() const noexcept { return acted_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void OnTick();

  std::wstring caption_;
  Action action_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
  bool acted_ = false;
};

// The text of a dialog item.
[[nodiscard]] std::wstring ItemText(HWND dialog, int id);
// Presses a button as a click does (BM_CLICK), so a disabled button would not answer.
void Click(HWND dialog, int id);
// Closes the dialog by its close box (the system menu's Close command).
void PressCloseBox(HWND dialog);
// Posts an Escape key press to the focused control, for the dialog's loop to see.
void PressEscape(HWND dialog);

}  // namespace tobrix::testing
