// win32_text_win32.h - the system's UTF-16 text and ours: wchar_t and char16_t have the same
// width on Windows, so a view changes type and nothing else.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tobrix {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

[[nodiscard]] inline const wchar_t* W(const std::u16string& text) noexcept {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
[[nodiscard]] inline const wchar_t* W(const char16_t* text) noexcept { return reinterpret_cast<const wchar_t*>(text); }
[[nodiscard]] inline std::u16string_view U(const wchar_t* text) noexcept {
  return text != nullptr ? std::u16string_view(reinterpret_cast<const char16_t*>(text)) : std::u16string_view();
}
[[nodiscard]] inline std::u16string_view U(const wchar_t* text, std::size_t n) noexcept {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), n);
}

// The text of a window (a control's text, a dialog's caption), cut to limit characters.
[[nodiscard]] inline std::u16string WindowText(HWND window, std::size_t limit = 0x7FFFFFFE) {
  if (window == nullptr) return {};
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::size_t n = static_cast<std::size_t>(length) < limit ? static_cast<std::size_t>(length) : limit;
  std::u16string text(n + 1, u'\0');
  int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(n + 1));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// Sets a window's text from a view (views are not terminated).
inline void SetWindowTextView(HWND window, std::u16string_view text) {
  std::u16string copy(text);
  SetWindowTextW(window, W(copy));
}
inline void SetItemTextView(HWND dialog, int id, std::u16string_view text) {
  std::u16string copy(text);
  SetDlgItemTextW(dialog, id, W(copy));
}

// The running module's full path (any length the system gives); empty on failure.
[[nodiscard]] inline std::u16string ModuleFilePath() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace tobrix
