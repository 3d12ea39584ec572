// html_view_win32.h - the HTML text window laid over a dialog control for the introduction
// and the licence: the system's web-browser control hosted in a child window of its own
// over the placeholder, and the plain-text form of the text in the placeholder itself when
// the control cannot be had or its page never completes.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>
#include <string_view>

struct IWebBrowser2;

namespace tobrix {

class BrowserSite;
class BrowserEvents;

struct HtmlViewOptions {
  // How long the empty start page may take to complete before the text is shown as plain
  // text instead: the wait for the browser is always bounded.
  UINT completionWaitMs = 10000;
  // Keep the browser only where an HTML document can be created at all (the quick test of
  // a rendering engine); without one the page could never complete.
  bool needsDocumentEngine = true;
};

class HtmlView {
 public:
  explicit HtmlView(HtmlViewOptions options = {}) noexcept;
  ~HtmlView();
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;

  // Shows text over placeholder: hides the placeholder, lays the view's window over it (one
  // pixel narrower at each side) with the browser control in it, which shows the text as
  // HTML once its empty page is complete. Without a browser, shows the placeholder again
  // with the text's plain-text form.
  void ShowHtmlText(HINSTANCE instance, HWND placeholder, std::u16string_view text);
  // Releases the browser control and destroys the view's window; the placeholder stays as
  // it is.
  void CloseHtmlWindow() noexcept;

  // The browser's empty page is complete: writes the text into it the first time.
  void OnDocumentComplete();

  // The view's own window (none before ShowHtmlText and after CloseHtmlWindow).
  [[nodiscard]] HWND window() const noexcept { return window_; }
  // True while a browser control is hosted.
  [[nodiscard]] bool hasBrowser() const noexcept { return browser_ != nullptr; }
  // True when the text is shown in the placeholder as plain text.
  [[nodiscard]] bool showsPlainText() const noexcept { return plainText_; }

 private:
  friend LRESULT CALLBACK HtmlViewWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK HtmlViewKeyHook(int, WPARAM, LPARAM);
  friend class BrowserEvents;
  // Creates and activates the browser control inside window and starts it on about:blank;
  // false when there is none.
  bool CreateBrowser(HWND window);
  void ReleaseBrowser() noexcept;
  void WriteHtmlDocument();
  void LoadHtmlStream(IStream* stream);
  // Shows the plain-text form in the placeholder; collapse reduces the view's window to
  // nothing first.
  void ShowPlainText(bool collapse);
  void OnCompletionTimeout();
  // Opens url in the user's own browser, for links clicked in the page.
  [[nodiscard]] bool OpenOutside(const wchar_t* url) const;

  HtmlViewOptions options_;
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  HWND placeholder_ = nullptr;
  BrowserSite* site_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  DWORD eventCookie_ = 0;
  BrowserEvents* eventSink_ = nullptr;
  HHOOK keyHook_ = nullptr;
  std::u16string text_;  // the view's own copy of the text it shows
  bool written_ = false;
  bool plainText_ = false;
};

// The stream the view loads into the browser's page for text: the document of
// BuildHtmlDocument, encoded by EncodeHtmlDocument, in a global memory block the stream
// frees. An empty stream when the block cannot be had; none when no stream can be made.
[[nodiscard]] IStream* CreateHtmlDocumentStream(std::u16string_view text);

}  // namespace tobrix
