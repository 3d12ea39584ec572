// escaped_text.h - the text form the Wine test programs print and the harness reads back:
// backslash, line breaks and tab as \\ \n \r \t, other control characters as \xNN, and
// double quotes as \" where the text stands inside quotes.
#pragma once

#include <cwchar>
#include <string>

inline std::wstring EscapeText(const std::wstring& s, bool quotes) {
  std::wstring r;
  for (wchar_t c : s) {
    switch (c) {
      case L'\\': r += L"\\\\"; break;
      case L'\n': r += L"\\n"; break;
      case L'\r': r += L"\\r"; break;
      case L'\t': r += L"\\t"; break;
      case L'"':
        r += quotes ? L"\\\"" : L"\"";
        break;
      default:
        if (c < 0x20) {
          wchar_t buf[8];
          swprintf(buf, 8, L"\\x%02x", static_cast<unsigned>(c));
          r += buf;
        } else {
          r += c;
        }
    }
  }
  return r;
}
