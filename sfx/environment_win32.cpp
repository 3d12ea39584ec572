// environment_win32.cpp - the process environment, local time and current folder on Windows.
#include <windows.h>

#include <string>

#include "sfx/environment.h"

namespace tobrix {
namespace {

// Wraps Windows calls that fill a caller's buffer and report the length they wrote or the size
// they need. Get, Expand and CurrentFolder each call, enlarge the buffer to the reported size and
// call again until the text fits. The cast here relies on wchar_t being 16 bits wide on Windows,
// like char16_t.
const wchar_t* Wide(const std::u16string& text) noexcept { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

std::optional<std::u16string> ProcessEnvironment::Get(std::u16string_view name) const {
  const std::u16string key(name);
  std::u16string value(256, u'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(Wide(key), reinterpret_cast<wchar_t*>(value.data()),
                                              static_cast<DWORD>(value.size()));
    // Zero also comes back for a variable that is set but empty; the last error, cleared before
    // the call, tells that from a missing one.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::u16string();
    }
    // On success n leaves the terminator out: a 300-character value first gives 301, then 300 with
    // a buffer of 301.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

void ProcessEnvironment::Set(std::u16string_view name, std::u16string_view value) {
  const std::u16string key(name);
  const std::u16string text(value);
  (void)::SetEnvironmentVariableW(Wide(key), Wide(text));
}

std::u16string ProcessEnvironment::Expand(std::u16string_view text, std::size_t capacity) const {
  // Capacity counts the terminator, so zero would make capacity - 1 wrap round below.
  if (capacity == 0) return {};
  const std::u16string source(text);
  std::u16string out(capacity, u'\0');
  for (;;) {
    const DWORD n = ::ExpandEnvironmentStringsW(Wide(source), reinterpret_cast<wchar_t*>(out.data()),
                                                static_cast<DWORD>(out.size()));
    // When expansion fails the caller gets the text unexpanded, under the same length limit.
    if (n == 0) return std::u16string(text.substr(0, capacity - 1));
    if (n <= out.size()) {
      out.resize(n - 1);  // n counts the terminator
      break;
    }
    // Expand the whole text, then cut it, rather than keep whatever a short buffer held.
    out.assign(n, u'\0');
  }
  // With capacity 10, a 25-character result is cut to 9 characters.
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

LocalTimeParts CurrentLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  LocalTimeParts parts;
  parts.year = now.wYear;
  parts.month = now.wMonth;
  parts.day = now.wDay;
  parts.hour = now.wHour;
  parts.minute = now.wMinute;
  parts.second = now.wSecond;
  parts.millisecond = now.wMilliseconds;
  return parts;
}

std::u16string CurrentFolder() {
  std::u16string folder(MAX_PATH, u'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), reinterpret_cast<wchar_t*>(folder.data()));
    if (n == 0) return {};
    // Loops because another thread may change to a longer folder between two calls.
    if (n < folder.size()) {
      folder.resize(n);
      return folder;
    }
    folder.resize(n);
  }
}

}  // namespace tobrix
