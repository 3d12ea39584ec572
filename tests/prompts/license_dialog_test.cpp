// license_dialog_test.cpp - LICENSEDLG: Accept gives true, Decline and the close box false;
// the caption, the icon and the licence text in the text window as the user sees them.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_driver_win32.h"
#include "present/html_convert.h"
#include "present/html_view_win32.h"
#include "prompt_fixture_win32.h"
#include "resources/resource.h"
#include "sfx/license_dialog_win32.h"

namespace tobrix::testing {
namespace {

// Opens the licence dialog for real and checks both its result and what it displayed. Show arms a
// driver whose callback fills seen_ while the dialog is open and then presses a button;
// ShowLicenseDialog blocks until the dialog ends, so the tests read seen_ afterwards. One test
// covers the ways of answering, the other the displayed content, where line breaks are compared
// with carriage returns removed from both sides.
std::wstring WithoutCarriageReturns(std::wstring text) {
  std::erase(text, L'\r');
  return text;
}

class LicenseDialogTest : public PromptTest {
 protected:
  void SetUp() override {
    PromptTest::SetUp();
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    // The licence text control is of the class RichEdit20W, which this library registers. Without
    // it loaded first, the dialog could not create that control.
    richEdit_.Reset(LoadLibraryW((std::wstring(system) + L"\\riched20.dll").c_str()));
    ASSERT_TRUE(richEdit_);
  }

  struct Seen {
    bool shown = false;
    // Starts non-null because the expected owner is null: a check for null then passes only if the
    // callback has read the real owner.
    HWND owner = reinterpret_cast<HWND>(1);
    HICON icon = nullptr;
    std::wstring text;
    LRESULT limit = 0;
    bool foreground = false;
    bool plainText = false;
    CHARRANGE selection{-1, -1};
  };

  bool Show(const std::optional<std::u16string>& title, std::u16string_view text, const std::wstring& caption,
            const std::function<void(HWND)>& press) {
    // The cases of one test share seen_. Without the reset, shown from an earlier case would hide
    // a dialog that never came up.
    seen_ = Seen{};
    DialogDriver driver(caption, [&](HWND dialog) {
      HWND control = GetDlgItem(dialog, IDC_LICENSETEXT);
      seen_.shown = true;
      seen_.owner = GetWindow(dialog, GW_OWNER);
      seen_.icon = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
      seen_.text = ItemText(dialog, IDC_LICENSETEXT);
      seen_.limit = SendMessageW(control, EM_GETLIMITTEXT, 0, 0);
      seen_.foreground = GetForegroundWindow() == dialog;
      seen_.plainText = view_.showsPlainText();
      SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&seen_.selection));
      // Comes last, since the press may end the dialog and the reads above need its controls
      // alive.
      press(dialog);
    });
    return ShowLicenseDialog(services_, view_, title, text);
  }

  UniqueModule richEdit_;
  HtmlView view_;
  Seen seen_;
};

TEST_F(LicenseDialogTest, AcceptIsTrueDeclineAndCloseBoxAreFalse) {
  struct Case {
    const char* how;
    std::function<void(HWND)> press;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"Accept", [](HWND d) { Click(d, IDOK); }, true},
      {"Decline", [](HWND d) { Click(d, IDCANCEL); }, false},
      {"close box", [](HWND d) { PressCloseBox(d); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(Show(std::nullopt, u"Terms", L"License", c.press), c.accepted);
    EXPECT_TRUE(seen_.shown);
    EXPECT_EQ(view_.window(), nullptr) << "the view still names the dialog's destroyed child";
  }
}

TEST_F(LicenseDialogTest, ShowsTitleIconAndTheTextWithoutOwner) {
  const std::u16string html = u"<b>Terms</b> of use<br>Second line</p>Last";
  EXPECT_TRUE(Show(u"My licence", html, L"My licence", [](HWND d) { Click(d, IDOK); }));
  ASSERT_TRUE(seen_.shown);
  EXPECT_EQ(seen_.owner, nullptr);
  EXPECT_EQ(seen_.icon, icon_);
  EXPECT_EQ(seen_.limit, 0x10000);
  EXPECT_TRUE(seen_.foreground);
  // Nothing of the licence is selected when it opens.
  EXPECT_EQ(seen_.selection.cpMin, seen_.selection.cpMax);
  // Without a browser control the view shows the plain-text form in the text control.
  ASSERT_TRUE(seen_.plainText);
  std::optional<std::u16string> plain = HtmlToPlainText(html);
  ASSERT_TRUE(plain);
  // The expected text comes from the same converter, so this checks what the control displays and
  // not the conversion rules themselves.
  EXPECT_EQ(WithoutCarriageReturns(seen_.text), WithoutCarriageReturns(Wide(*plain)));
}

}  // namespace
}  // namespace tobrix::testing
