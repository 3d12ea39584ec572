// environment_posix.cpp - the process environment, local time and current folder on POSIX:
// names and values are UTF-8 at the system call, folders come back with "\" separators.
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sfx/environment.h"

// Serves environment variables, the local clock and the working folder to callers that hold text
// as UTF-16. Names and values go out through ToUtf8 and come back through FromUtf8, and both put
// U+FFFD in place of malformed input instead of failing. Get and Set work on the process's one
// environment, so a later Get sees what Set stored, and Expand looks variables up through the same
// object.
extern char** environ;

namespace tobrix {
namespace {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow; -1 marks a stray continuation byte or a value
    // from 0xF8 up, which starts no sequence.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // Refuses a sequence cut off by the end of the text before the loop below could read past it.
    bool ok = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (n & 0x3F);
    }
    const bool overlong = (extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    if (!ok || overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // Skips one byte only, so a valid character right after a broken lead byte is kept; a final
      // E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Folds ASCII letters only; the bytes of other characters must match exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::u16string> ProcessEnvironment::Get(std::u16string_view name) const {
  const std::string key = ToUtf8(name);
  // The first "=" ends the name in an environment entry, so a name holding one could not be
  // matched.
  if (key.empty() || key.find('=') != std::string::npos) return std::nullopt;
  // The exact spelling wins: with both Path and PATH set, each is reached by its own name.
  if (const char* value = std::getenv(key.c_str())) return FromUtf8(value);
  // Scripts are written for a system whose variable names ignore case.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    const std::size_t eq = item.find('=');
    if (eq != std::string_view::npos && SameNameIgnoringCase(item.substr(0, eq), key)) {
      return FromUtf8(item.substr(eq + 1));
    }
  }
  return std::nullopt;
}

void ProcessEnvironment::Set(std::u16string_view name, std::u16string_view value) {
  const std::string key = ToUtf8(name);
  if (key.empty() || key.find('=') != std::string::npos) return;
  (void)::setenv(key.c_str(), ToUtf8(value).c_str(), 1);
}

std::u16string ProcessEnvironment::Expand(std::u16string_view text, std::size_t capacity) const {
  return ExpandVariables(text, *this, capacity);
}

LocalTimeParts CurrentLocalTime() {
  struct timeval now {};
  ::gettimeofday(&now, nullptr);
  struct tm local {};
  const time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, &local);
  LocalTimeParts parts;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  parts.second = local.tm_sec;
  parts.millisecond = static_cast<int>(now.tv_usec / 1000);
  return parts;
}

std::u16string CurrentFolder() {
  std::string buffer(4096, '\0');
  // Any failure doubles the buffer, whatever its cause; the limit of 1 MiB ends the loop with
  // empty text when the folder cannot be read at all.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  std::u16string folder = FromUtf8(buffer);
  for (char16_t& c : folder) {
    if (c == u'/') c = u'\\';
  }
  return folder;
}

}  // namespace tobrix
