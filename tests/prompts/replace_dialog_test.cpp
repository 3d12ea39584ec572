// replace_dialog_test.cpp - REPLACEFILEDLG and RENAMEDLG answered as a user would: every
// button gives its answer, the labels show the existing and the archived file in the
// user's locale and local time, and Rename hands back what was typed.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_driver_win32.h"
#include "engine/front_end_hooks.h"
#include "prompt_fixture_win32.h"
#include "resources/resource.h"
#include "sfx/replace_dialog_win32.h"

namespace tobrix::testing {
namespace {

// What the replace dialog showed before the user pressed something.
struct ReplaceSeen {
  // Stays false when the driver's action did not run, which tells a dialog that never appeared
  // from one with empty labels.
  bool shown = false;
  std::wstring path, existingSize, existingTime, archivedSize, archivedTime;
  HWND owner = nullptr;
  bool yesFocused = false;
  HICON existingIcon = nullptr, archivedIcon = nullptr;
};

// Ask arms a driver and then blocks in AskReplaceDialog until press has answered; seen_ carries
// what the callback read out to the test. MakeFile and MakeFolder put entries with a known last
// write time into the fixture's scratch folder, so the labels can be predicted.
class ReplaceDialogTest : public PromptTest {
 protected:
  // Shows the dialog for path and answers it with press; returns the answer.
  int Ask(const std::wstring& path, std::uint64_t archivedSize, std::uint64_t archivedTime,
          const std::function<void(HWND)>& press, ThousandsSeparator& separator,
          const std::wstring& caption = L"Confirm file replace") {
    // Cleared for each call, so a case cannot pass on what an earlier dialog showed.
    seen_ = ReplaceSeen{};
    DialogDriver driver(caption, [&](HWND dialog) {
      seen_.shown = true;
      seen_.path = ItemText(dialog, IDC_OWRPATH);
      seen_.existingSize = ItemText(dialog, IDC_OWROLDSIZE);
      seen_.existingTime = ItemText(dialog, IDC_OWROLDTIME);
      seen_.archivedSize = ItemText(dialog, IDC_OWRNEWSIZE);
      seen_.archivedTime = ItemText(dialog, IDC_OWRNEWTIME);
      seen_.owner = GetWindow(dialog, GW_OWNER);
      // GetFocus reports the calling thread's focus, which works here because the timer runs the
      // action on the dialog's own thread.
      seen_.yesFocused = GetFocus() == GetDlgItem(dialog, IDC_OWRYES);
      seen_.existingIcon = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, IDC_OWROLDICON, STM_GETICON, 0, 0));
      seen_.archivedIcon = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, IDC_OWRNEWICON, STM_GETICON, 0, 0));
      // The press comes after all reads, because it may end the dialog and destroy the controls.
      press(dialog);
    });
    return AskReplaceDialog(services_, owner_.get(), strings_, U16(path), archivedSize, archivedTime, separator);
  }
  int Ask(const std::wstring& path, std::uint64_t archivedSize, std::uint64_t archivedTime,
          const std::function<void(HWND)>& press) {
    // A fixed comma keeps the grouping independent of the user's locale for tests that do not
    // check the locale's own separator.
    ThousandsSeparator comma(u',');
    return Ask(path, archivedSize, archivedTime, press, comma);
  }

  // A file of this size whose last write is the given UTC time.
  std::wstring MakeFile(const std::wstring& name, std::uint64_t size, std::uint64_t fileTime) {
    std::wstring path = folder_ + L"\\" + name;
    UniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the file pointer and setting the end there gives the file its size without writing
    // any data, so 1234567 bytes cost no buffer.
    EXPECT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(file.get()));
    FILETIME ft{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    // Set after the size, because changing the file's length could otherwise replace the chosen
    // last write time. The low half of the 64-bit time comes from the narrowing cast, the high
    // half from the shift by 32.
    EXPECT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &ft));
    return path;
  }

  std::wstring MakeFolder(const std::wstring& name, std::uint64_t fileTime) {
    std::wstring path = folder_ + L"\\" + name;
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    // Opening a directory with CreateFileW needs FILE_FLAG_BACKUP_SEMANTICS; without it no handle
    // would be given on which to set the time.
    UniqueKernelHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_NE(handle.get(), INVALID_HANDLE_VALUE);
    FILETIME ft{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    EXPECT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &ft));
    return path;
  }

  // Gives the path a form with forward slashes, so that a test can check that the dialog displays
  // backslashes.
  static std::wstring WithSlashes(std::wstring path) {
    for (wchar_t& c : path) {
      if (c == L'\\') c = L'/';
    }
    return path;
  }

  ReplaceSeen seen_;
};

const std::uint64_t kJulyUtc = FileTimeOf(2021, 7, 15, 10, 20, 30);   // 12:20 in Berlin (summer time)
const std::uint64_t kJanuaryUtc = FileTimeOf(2020, 1, 5, 8, 9, 10);   // 09:09 in Berlin

TEST_F(ReplaceDialogTest, EachWayOfAnsweringGivesItsAnswer) {
  // One file serves all cases, since answering the question is not expected to touch it.
  const std::wstring path = MakeFile(L"answer.txt", 10, kJulyUtc);
  struct Case {
    const char* how;
    std::function<void(HWND)> press;
    int answer;
  };
  const std::vector<Case> cases = {
      {"Yes", [](HWND d) { Click(d, IDC_OWRYES); }, kReplaceYes},
      {"No", [](HWND d) { Click(d, IDC_OWRNO); }, kReplaceNo},
      {"Yes to All", [](HWND d) { Click(d, IDC_OWRALL); }, kReplaceYesToAll},
      {"No to All", [](HWND d) { Click(d, IDC_OWRNOALL); }, kReplaceNoToAll},
      {"Rename", [](HWND d) { Click(d, IDC_OWRRENAME); }, kReplaceRename},
      {"Cancel", [](HWND d) { Click(d, IDC_OWRCANCEL); }, kReplaceCancel},
      {"close box", [](HWND d) { PressCloseBox(d); }, kReplaceCancel},
      {"Escape", [](HWND d) { PressEscape(d); }, kReplaceCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The archived time is passed in units of 1 ns, while FileTimeOf counts units of 100 ns, hence
    // the factor 100. The January value becomes 13222685350000000000, which still fits in 64 bits
    // (limit about 1.84e19).
    EXPECT_EQ(Ask(path, 10, kJanuaryUtc * 100, c.press), c.answer);
    EXPECT_TRUE(seen_.shown);
  }
}

TEST_F(ReplaceDialogTest, ShowsBothFilesInLocalTimeAndGroupedSizes) {
  ASSERT_TRUE(RunsInBerlinTime()) << "run with TZ=Europe/Berlin (ctest sets it)";
  const std::wstring path = MakeFile(L"big.bin", 1234567, kJulyUtc);
  wchar_t thousand[16] = {};
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 16), 0);
  // A locale's separator may have several characters; the expected texts use the first one, as
  // ThousandsSeparator does.
  const std::wstring sep(1, thousand[0]);  // "," under Wine's default en-US

  // Built without a character, so it takes the separator from the user's locale, unlike the fixed
  // comma of the shorter Ask.
  ThousandsSeparator userSeparator;
  EXPECT_EQ(Ask(WithSlashes(path), 9876543210ull, kJanuaryUtc * 100, [](HWND d) { Click(d, IDC_OWRYES); },
                userSeparator),
            kReplaceYes);
  // The dialog was given the path with forward slashes, so equality with the original shows that
  // they were turned into backslashes.
  EXPECT_EQ(seen_.path, path);
  EXPECT_EQ(seen_.existingSize, L"1" + sep + L"234" + sep + L"567 bytes");
  EXPECT_EQ(seen_.existingTime, L"modified on " + LocaleDateTime(2021, 7, 15, 12, 20));
  EXPECT_EQ(seen_.archivedSize, L"9" + sep + L"876" + sep + L"543" + sep + L"210 bytes");
  // The archived time was given as 08:09:10 UTC. Berlin is one hour ahead in January, so 9:09 is
  // expected; the July file time moves by two hours, from 10:20 to 12:20.
  EXPECT_EQ(seen_.archivedTime, L"modified on " + LocaleDateTime(2020, 1, 5, 9, 9));
  EXPECT_EQ(seen_.owner, owner_.get());
  EXPECT_TRUE(seen_.yesFocused);
}

TEST_F(ReplaceDialogTest, ShowsTheShellIconTwiceAndDestroysItAfterwards) {
  const std::wstring path = MakeFile(L"icon.txt", 1, kJulyUtc);
  EXPECT_EQ(Ask(path, 1, kJulyUtc * 100, [](HWND d) { Click(d, IDC_OWRNO); }), kReplaceNo);
  ASSERT_NE(seen_.existingIcon, nullptr);
  // Both pictures must be the very same handle, so there is one icon to destroy and not two.
  EXPECT_EQ(seen_.archivedIcon, seen_.existingIcon);
  ICONINFO info{};
  // Ask has returned, so the dialog is gone. GetIconInfo fails on a destroyed icon, which makes
  // its failure the proof of the cleanup.
  EXPECT_FALSE(GetIconInfo(seen_.existingIcon, &info)) << "the icon outlived the dialog";
}

TEST_F(ReplaceDialogTest, FolderAndMissingFileAndNoArchivedTime) {
  ASSERT_TRUE(RunsInBerlinTime()) << "run with TZ=Europe/Berlin (ctest sets it)";
  const std::wstring folder = MakeFolder(L"same_name", kJulyUtc);
  const std::wstring file = MakeFile(L"empty_new.txt", 3, kJulyUtc);
  const std::wstring july = L"modified on " + LocaleDateTime(2021, 7, 15, 12, 20);
  const std::wstring january = L"modified on " + LocaleDateTime(2020, 1, 5, 9, 9);
  struct Case {
    const char* what;
    std::wstring path;
    std::uint64_t archivedSize, archivedTime;
    std::wstring existingSize, existingTime, archivedSizeText, archivedTimeText;
  };
  // The columns after the archived size and time are the four expected labels. An archived size of
  // 0 gives an empty label beside a folder but " bytes" beside a file, because there the number
  // alone is empty and the word stays. An archived time of 0 leaves the words with their trailing
  // blank.
  const std::vector<Case> cases = {
      {"folder, empty archived file", folder, 0, kJanuaryUtc * 100, L"", july, L"", january},
      {"folder, archived file with data", folder, 5, kJanuaryUtc * 100, L"", july, L"5 bytes", january},
      // Without leading zeros the system formats 0 as an empty text (measured under Wine 8).
      {"file, empty archived file", file, 0, kJanuaryUtc * 100, L"3 bytes", july, L" bytes", january},
      {"archive gives no time", file, 7, 0, L"3 bytes", july, L"7 bytes", L"modified on "},
      {"existing file not found", folder_ + L"\\gone.txt", 7, kJanuaryUtc * 100, L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(c.path, c.archivedSize, c.archivedTime, [](HWND d) { Click(d, IDC_OWRYES); }), kReplaceYes);
    EXPECT_TRUE(seen_.shown);
    EXPECT_EQ(seen_.existingSize, c.existingSize);
    EXPECT_EQ(seen_.existingTime, c.existingTime);
    EXPECT_EQ(seen_.archivedSize, c.archivedSizeText);
    EXPECT_EQ(seen_.archivedTime, c.archivedTimeText);
  }
}

TEST_F(ReplaceDialogTest, WordsComeFromTheLanguageBlockAndTheSeparatorFromItsKeeper) {
  language_.AddEntry("s:IDS_BYTES", u"Byte");
  language_.AddEntry("s:IDS_MODIFIEDON", u"ge\u00E4ndert am");
  language_.AddEntry("$REPLACEFILEDLG:CAPTION", u"Datei ersetzen");
  // Called after the last AddEntry and before the dialog is shown, so that the lookup covers all
  // three entries.
  language_.BuildIndex();
  const std::wstring path = MakeFile(L"localised.txt", 1234567, kJulyUtc);
  ThousandsSeparator apostrophe(u'\'');
  // The translated caption must be passed to the driver as well: it finds the dialog by caption,
  // and with the English one it would wait until it gives up.
  EXPECT_EQ(Ask(path, 1000, 0, [](HWND d) { Click(d, IDC_OWRNOALL); }, apostrophe, L"Datei ersetzen"),
            kReplaceNoToAll);
  EXPECT_EQ(seen_.existingSize, L"1'234'567 Byte");
  EXPECT_EQ(seen_.archivedSize, L"1'000 Byte");
  EXPECT_EQ(seen_.archivedTime, L"ge\u00E4ndert am ");
  // Compares the beginning alone, since the date and time after it depend on locale and time zone.
  // That is why this test needs no Berlin check.
  EXPECT_EQ(seen_.existingTime.rfind(L"ge\u00E4ndert am ", 0), 0u);
}

TEST(GroupedNumberTest, GroupsOfThreeWithTheKeptSeparator) {
  struct Case {
    std::uint64_t value;
    char16_t separator;
    std::u16string text;
  };
  // The groups are counted from the right: 1000 becomes "1,000" and 999 stays whole. The largest
  // 64-bit value covers seven groups, and a null separator gives the digits without grouping.
  const std::vector<Case> cases = {
      {0, u',', u""},  // no leading zero: the system gives nothing for 0
      {999, u',', u"999"},
      {1000, u',', u"1,000"},
      {1234567, u'.', u"1.234.567"},
      {18446744073709551615ull, u',', u"18,446,744,073,709,551,615"},
      {1234567, u'\0', u"1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ThousandsSeparator separator(c.separator);
    EXPECT_EQ(GroupedNumber(c.value, separator), c.text);
  }
}

TEST(ThousandsSeparatorTest, IsTheFirstCharacterOfTheUsersSeparatorUntilReset) {
  wchar_t thousand[16] = {};
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 16), 0);
  ThousandsSeparator separator;
  EXPECT_EQ(separator.Get(), static_cast<char16_t>(thousand[0]));
  ThousandsSeparator given(u'_');
  EXPECT_EQ(given.Get(), u'_');
  // Reset drops the given character, so the next Get falls back to the user's locale.
  given.Reset();
  EXPECT_EQ(given.Get(), static_cast<char16_t>(thousand[0]));
}

// The callback copies both name fields before it presses anything, so oldName_ and newName_ hold
// the dialog's initial state even in cases that type a new name.
class RenameDialogTest : public PromptTest {
 protected:
  std::optional<std::u16string> Ask(const std::wstring& path, const std::function<void(HWND)>& press) {
    shown_ = false;
    DialogDriver driver(L"Rename", [&](HWND dialog) {
      shown_ = true;
      oldName_ = ItemText(dialog, IDC_RENAMEOLD);
      newName_ = ItemText(dialog, IDC_RENAMENEW);
      owner_seen_ = GetWindow(dialog, GW_OWNER);
      press(dialog);
    });
    return AskNewNameDialog(services_, owner_.get(), U16(path));
  }

  bool shown_ = false;
  std::wstring oldName_, newName_;
  HWND owner_seen_ = nullptr;
};

TEST_F(RenameDialogTest, OkGivesWhatWasTypedAndCancelGivesNothing) {
  // The mixed slashes are deliberate input: both fields must show the path unchanged, unlike the
  // replace dialog, which converts them.
  const std::wstring path = L"C:/target/sub\\readme.txt";
  // Longer than the 2047 characters the dialog hands back, so the third case shows the cut. The
  // case captures it by reference, so it must outlive the loop below.
  const std::wstring longName(3000, L'n');
  struct Case {
    const char* how;
    std::function<void(HWND)> press;
    std::optional<std::u16string> name;
  };
  const std::vector<Case> cases = {
      {"OK unchanged", [](HWND d) { Click(d, IDOK); }, u"C:/target/sub\\readme.txt"},
      {"typed, OK",
       [](HWND d) {
         SetDlgItemTextW(d, IDC_RENAMENEW, L"readme (2).txt");
         Click(d, IDOK);
       },
       u"readme (2).txt"},
      {"typed too long, OK",
       [&](HWND d) {
         SetDlgItemTextW(d, IDC_RENAMENEW, longName.c_str());
         Click(d, IDOK);
       },
       std::u16string(2047, u'n')},
      {"typed, Cancel",
       [](HWND d) {
         SetDlgItemTextW(d, IDC_RENAMENEW, L"other.txt");
         Click(d, IDCANCEL);
       },
       std::nullopt},
      {"close box", [](HWND d) { PressCloseBox(d); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // An optional keeps cancelling apart from a name: nullopt means that the question was not
    // answered with OK, whatever was typed.
    EXPECT_EQ(Ask(path, c.press), c.name);
    EXPECT_TRUE(shown_);
    EXPECT_EQ(oldName_, path);
    EXPECT_EQ(newName_, path);
    EXPECT_EQ(owner_seen_, owner_.get());
  }
}

}  // namespace
}  // namespace tobrix::testing
