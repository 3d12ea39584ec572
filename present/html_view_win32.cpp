// html_view_win32.cpp - the text window over a dialog control. The window and its place are
// those of the HTML view; rendering falls back to the plain-text form in the placeholder,
// which is what runs wherever no browser control is available.
#include "present/html_view_win32.h"

#include "present/html_convert.h"

namespace tobrix {

constexpr wchar_t kHtmlClassName[] = L"QalHtmlClassName";

LRESULT CALLBACK HtmlViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* view = static_cast<HtmlView*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    if (view != nullptr) view->hasBrowser_ = view->CreateBrowser(window);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HtmlView::~HtmlView() { CloseHtmlWindow(); }

void HtmlView::ShowHtmlText(HINSTANCE instance, HWND placeholder, std::u16string_view text) {
  placeholder_ = placeholder;
  if (placeholder_ != nullptr) ShowWindow(placeholder_, SW_HIDE);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HtmlViewWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHtmlClassName;
  RegisterClassExW(&windowClass);  // a second registration fails harmlessly
  instance_ = instance;
  text_ = std::u16string(text);
  plainText_ = false;

  RECT r{};
  HWND parent = placeholder_ != nullptr ? GetParent(placeholder_) : nullptr;
  if (placeholder_ != nullptr) {
    GetWindowRect(placeholder_, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  CloseHtmlWindow();
  hasBrowser_ = false;
  window_ = CreateWindowExW(0, kHtmlClassName, L"", WS_CHILD, r.left + 1, r.top, r.right - r.left - 2,
                            r.bottom - r.top, parent, nullptr, instance, this);
  if (window_ != nullptr && hasBrowser_) {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return;
  }
  ShowPlainText();
}

void HtmlView::CloseHtmlWindow() noexcept {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}

bool HtmlView::CreateBrowser(HWND window) {
  window_ = window;
  return false;  // no browser control is hosted: the text is shown as plain text
}

void HtmlView::ShowPlainText() {
  if (placeholder_ == nullptr || !text_) return;
  std::optional<std::u16string> plain = HtmlToPlainText(*text_);
  if (!plain) return;
  ShowWindow(placeholder_, SW_SHOW);
  SetWindowTextW(placeholder_, reinterpret_cast<const wchar_t*>(plain->c_str()));
  plainText_ = true;
}

}  // namespace tobrix
