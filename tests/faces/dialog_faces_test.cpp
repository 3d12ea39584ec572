// dialog_faces_test.cpp - what the common dialog services put on a real dialog of the module
// (LICENSEDLG from the module's templates): the logo scaled for the DPI and the icon at both
// sizes, the right-to-left layout of the dialog and of every control in it, and the style a
// message box is asked for in either direction.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "../prompts/dialog_driver_win32.h"
#include "lang/language_block.h"
#include "present/dialog_images_win32.h"
#include "present/html_view_win32.h"
#include "resources/resource.h"
#include "sfx/dialog_host_win32.h"
#include "sfx/license_dialog_win32.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {
namespace {

using testing::Click;
using testing::DialogDriver;

// A complete small block with the direction line and one string; parsing it is what turns a
// LanguageText right to left in these tests.
constexpr char16_t kRightToLeftBlock[] = u"***messages***\r\n:DIRECTION RTL\r\n:STRINGS\r\nIDS_DONE \"x\"\r\n";

// Snapshot taken while the dialog is open, because its window and the logo are gone once
// ShowLicense returns. Only the dimensions in logo may be used afterwards, not its bits pointer.
struct Seen {
  bool shown = false;
  LONG_PTR exStyle = 0;
  int mirroredControls = 0;
  int controls = 0;
  BITMAP logo{};
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
};

class DialogFacesTest : public ::testing::Test {
 protected:
  // Loading riched20.dll registers the RichEdit20W window class, which has to exist before a
  // dialog with such a control can be created.
  static void SetUpTestSuite() {
    wchar_t folder[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    richEdit_.Reset(LoadLibraryW((std::wstring(folder, n) + L"\\riched20.dll").c_str()));
    ASSERT_TRUE(richEdit_);
  }
  static void TearDownTestSuite() { richEdit_.Reset(); }

  // LICENSEDLG with services as the entry makes them for a screen of dpi; Decline pressed.
  Seen ShowLicense(int dpi) {
    ScreenDpi screen(dpi, dpi);
    HINSTANCE module = GetModuleHandleW(nullptr);
    UniqueGdiObject logo(LoadLogoBitmap(module, screen));
    DialogServices services{language_, module, bigIcon_.get(), smallIcon_.get(), static_cast<HBITMAP>(logo.get()), &screen};
    Seen seen;
    // The driver is set up before ShowLicenseDialog, since its callback has to run while that call
    // is still showing the dialog. If it never runs, shown stays false and acted() fails the test.
    DialogDriver driver(L"License", [&](HWND dialog) {
      seen.shown = true;
      seen.exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
      // Walks the direct children only, so controls and mirroredControls count the same set of
      // windows.
      for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        ++seen.controls;
        if (GetWindowLongPtrW(c, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) ++seen.mirroredControls;
      }
      auto picture = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(dialog, IDC_LICENSELOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
      GetObjectW(picture, sizeof seen.logo, &seen.logo);
      seen.bigIcon = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
      seen.smallIcon = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0));
      // Comes last because Decline ends the dialog, and the queries above need its window alive.
      Click(dialog, IDCANCEL);
    });
    HtmlView view;
    EXPECT_FALSE(ShowLicenseDialog(services, view, std::nullopt, u"terms"));
    EXPECT_TRUE(driver.acted());
    return seen;
  }

  static inline UniqueModule richEdit_;
  LanguageText language_;
  // Loaded without LR_SHARED, so the fixture owns both icons and frees them after the test; the
  // handles in Seen stay comparable until then.
  UniqueIcon bigIcon_{static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON, 32, 32, 0))};
  UniqueIcon smallIcon_{static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON, 16, 16, 0))};
};

TEST_F(DialogFacesTest, LogoAndIconsOnTheDialogPerDpi) {
  // At 144 DPI the width is 93 * 144 / 96 = 139.5, cut to 139. The height follows the 186 x 604
  // picture, 604 * 139 / 186 = 451.4, cut to 451, and not 302 * 1.5 = 453.
  for (auto [dpi, width, height] : {std::tuple{96, 93, 302}, std::tuple{144, 139, 451}}) {
    SCOPED_TRACE(dpi);
    Seen seen = ShowLicense(dpi);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.logo.bmWidth, width);
    EXPECT_EQ(seen.logo.bmHeight < 0 ? -seen.logo.bmHeight : seen.logo.bmHeight, height);
    EXPECT_EQ(seen.bigIcon, bigIcon_.get());
    EXPECT_EQ(seen.smallIcon, smallIcon_.get());
  }
}

TEST_F(DialogFacesTest, RightToLeftMirrorsTheDialogAndItsControls) {
  // Has to run before the block is parsed, as both calls use the fixture's one language_.
  Seen leftToRight = ShowLicense(96);
  EXPECT_EQ(leftToRight.exStyle & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(leftToRight.mirroredControls, 0);

  ParseLanguageBlock(language_, kRightToLeftBlock);
  ASSERT_TRUE(language_.IsRightToLeft());
  Seen rightToLeft = ShowLicense(96);
  EXPECT_NE(rightToLeft.exStyle & WS_EX_LAYOUTRTL, 0);
  // Keeps the equality below from passing on a dialog without controls, where it would compare 0
  // with 0.
  EXPECT_GT(rightToLeft.controls, 3);
  EXPECT_EQ(rightToLeft.mirroredControls, rightToLeft.controls);
}

TEST_F(DialogFacesTest, MessageBoxReadsRightToLeftOnlyForSuchALanguage) {
  for (unsigned style : {unsigned{MB_ICONWARNING}, unsigned{MB_YESNO | MB_ICONQUESTION}}) {
    EXPECT_EQ(MessageBoxStyle(language_, style), style);
  }
  ParseLanguageBlock(language_, u"***messages***\r\n:DIRECTION LTR\r\n");
  EXPECT_EQ(MessageBoxStyle(language_, MB_ICONWARNING), unsigned{MB_ICONWARNING});
  LanguageText rightToLeft;
  ParseLanguageBlock(rightToLeft, kRightToLeftBlock);
  // Both flags are added and the asked style is kept: MB_ICONWARNING, 0x30, becomes 0x180030.
  for (unsigned style : {unsigned{MB_ICONWARNING}, unsigned{MB_YESNO | MB_ICONQUESTION}}) {
    EXPECT_EQ(MessageBoxStyle(rightToLeft, style), style | MB_RTLREADING | MB_RIGHT);
  }
}

}  // namespace
}  // namespace tobrix
