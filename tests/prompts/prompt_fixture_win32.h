// prompt_fixture_win32.h - what every prompt dialog test needs: the module's strings through
// the resource string table, dialog services, an owner window and a scratch folder.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "lang/language_block.h"
#include "lang/localized_strings.h"
#include "sfx/dialog_host_win32.h"
#include "sfx/win32_handles_win32.h"
#include "support/file_system.h"

namespace tobrix::testing {

inline std::u16string_view U16(const std::wstring& text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size());
}
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_.Reset(CreateWindowExW(0, L"STATIC", L"prompt owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(owner_);
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::wstring(temp) + L"tobrix_prompts_" + std::to_wstring(GetCurrentProcessId());
    DeleteFolderTree(U16(folder_));
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override { DeleteFolderTree(U16(folder_)); }

  LanguageText language_;
  std::unique_ptr<ModuleStringTable> table_ = MakeModuleStringTable();
  LocalStrings strings_{language_, *table_};
  HICON icon_ = LoadIconW(nullptr, IDI_APPLICATION);
  DialogServices services_{language_, GetModuleHandleW(nullptr), icon_};
  UniqueWindow owner_;
  std::wstring folder_;
};

// A file time (100 ns since 1601 UTC) of a calendar time.
inline std::uint64_t FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// What the user's locale shows for a local calendar time: short date, blank, time without
// seconds. The tests give the local time by hand, so a missing conversion from UTC shows.
inline std::wstring LocaleDateTime(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  wchar_t date[128] = {};
  wchar_t time[128] = {};
  EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128), 0);
  EXPECT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 128), 0);
  return std::wstring(date) + L" " + time;
}

// The local times the tests expect are those of Europe/Berlin; ctest runs them so.
inline bool RunsInBerlinTime() {
  wchar_t tz[64] = {};
  return GetEnvironmentVariableW(L"TZ", tz, 64) > 0 && std::wstring(tz) == L"Europe/Berlin";
}

}  // namespace tobrix::testing
