// html_view_win32.h - the text window laid over a dialog control for the introduction and
// the licence: its own child window over the placeholder, and the plain-text form of the
// text in the placeholder itself when no HTML rendering is available.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

class HtmlView {
 public:
  HtmlView() noexcept = default;
  ~HtmlView();
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Shows text over placeholder: hides the placeholder, lays the view's window over it
  // (one pixel narrower at each side) and renders the text there; where no renderer can
  // be created, shows the placeholder again with the text's plain-text form.
  void ShowHtmlText(HINSTANCE instance, HWND placeholder, std::u16string_view text);
  // Destroys the view's window; the placeholder stays as it is.
  void CloseHtmlWindow() noexcept;

  // The view's own window (none before ShowHtmlText and after CloseHtmlWindow).
  [[nodiscard]] HWND window() const noexcept { return window_; }
  // True when the text is shown in the placeholder as plain text.
  [[nodiscard]] bool showsPlainText() const noexcept { return plainText_; }

 private:
  friend LRESULT CALLBACK HtmlViewWindowProc(HWND, UINT, WPARAM, LPARAM);
  // Creates the renderer inside window; false when there is none.
  bool CreateBrowser(HWND window);
  void ShowPlainText();

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  HWND placeholder_ = nullptr;
  std::optional<std::u16string> text_;
  bool hasBrowser_ = false;
  bool plainText_ = false;
};

}  // namespace tobrix
