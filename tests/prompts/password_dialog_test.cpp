// password_dialog_test.cpp - GETPASSWORD1: OK puts exactly the typed text into the store
// and leaves no plain text in the edit control; Cancel leaves the store alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/protected_password.h"
#include "codec/wipe_memory.h"
#include "dialog_driver_win32.h"
#include "prompt_fixture_win32.h"
#include "resources/resource.h"
#include "sfx/password_dialog_win32.h"

namespace tobrix::testing {
namespace {

std::u16string Plain(ProtectedPassword& store) {
  char16_t out[ProtectedPassword::kUnits];
  store.Get(out);
  std::u16string text(out);
  WipeMemory(out, sizeof out);
  return text;
}

// The edit control's text length when it is destroyed: what a password dialog leaves in it.
int lengthAtDestroy = -1;
WNDPROC editProc = nullptr;

LRESULT CALLBACK WatchEdit(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) lengthAtDestroy = GetWindowTextLengthW(edit);
  return CallWindowProcW(editProc, edit, message, wParam, lParam);
}

class PasswordDialogTest : public PromptTest {
 protected:
  // What the dialog showed, and what its edit still held when it was destroyed.
  struct Seen {
    bool shown = false;
    std::wstring entryName;
    HWND owner = nullptr;
    bool hidesCharacters = false;
    bool editFocused = false;
    int editLengthAtDestroy = -1;
  };

  bool Ask(std::u16string_view entryName, const std::wstring& typed, int button, ProtectedPassword& store) {
    seen_ = Seen{};
    lengthAtDestroy = -1;
    DialogDriver driver(L"Enter password", [&](HWND dialog) {
      HWND edit = GetDlgItem(dialog, IDC_PASSWORD);
      seen_.shown = true;
      seen_.entryName = ItemText(dialog, IDC_PASSWORDFILE);
      seen_.owner = GetWindow(dialog, GW_OWNER);
      seen_.hidesCharacters = (GetWindowLongPtrW(edit, GWL_STYLE) & ES_PASSWORD) != 0;
      // The first tab stop is where the dialog manager puts the focus when the dialog is
      // activated (activation itself comes late under load).
      seen_.editFocused = GetNextDlgTabItem(dialog, nullptr, FALSE) == edit;
      SetWindowTextW(edit, typed.c_str());
      editProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchEdit)));
      if (button == 0) {
        PressCloseBox(dialog);
      } else {
        Click(dialog, button);
      }
    });
    bool ok = AskPasswordDialog(services_, owner_.get(), entryName, store);
    seen_.editLengthAtDestroy = lengthAtDestroy;
    return ok;
  }

  Seen seen_;
};

TEST_F(PasswordDialogTest, OkStoresExactlyTheTypedTextAndEmptiesTheEdit) {
  struct Case {
    const char* what;
    std::wstring typed;
    std::u16string stored;
  };
  const std::vector<Case> cases = {
      {"plain", L"s3cret pass", u"s3cret pass"},
      {"non-ASCII", L"p\u00E4\u00DFw\u00F6rt \u20AC", u"p\u00E4\u00DFw\u00F6rt \u20AC"},
      {"511 characters", std::wstring(511, L'x'), std::u16string(511, u'x')},
      {"600 characters are cut to 511", std::wstring(600, L'y'), std::u16string(511, u'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProtectedPassword store;
    EXPECT_TRUE(Ask(u"docs/secret.pdf", c.typed, IDOK, store));
    EXPECT_TRUE(seen_.shown);
    EXPECT_TRUE(store.IsSet());
    EXPECT_EQ(Plain(store), c.stored);
    EXPECT_EQ(seen_.editLengthAtDestroy, 0) << "the password stayed in the edit control";
    EXPECT_EQ(seen_.entryName, L"docs/secret.pdf");
    EXPECT_EQ(seen_.owner, owner_.get());
    EXPECT_TRUE(seen_.hidesCharacters);
    EXPECT_TRUE(seen_.editFocused);
  }
}

TEST_F(PasswordDialogTest, OkWithNothingTypedLeavesTheStoreEmpty) {
  ProtectedPassword store;
  store.Set(u"earlier");
  EXPECT_TRUE(Ask(u"a.txt", L"", IDOK, store));
  EXPECT_FALSE(store.IsSet());
}

TEST_F(PasswordDialogTest, CancelAndCloseBoxLeaveTheStoreAlone) {
  for (int button : {IDCANCEL, 0}) {
    SCOPED_TRACE(button == 0 ? "close box" : "Cancel");
    ProtectedPassword store;
    store.Set(u"earlier");
    EXPECT_FALSE(Ask(u"a.txt", L"typed but cancelled", button, store));
    EXPECT_TRUE(seen_.shown);
    EXPECT_EQ(Plain(store), u"earlier");
    EXPECT_EQ(seen_.editLengthAtDestroy, 0);
  }
}

TEST_F(PasswordDialogTest, LongEntryNameIsCutTo2047Characters) {
  const std::u16string name(3000, u'e');
  ProtectedPassword store;
  EXPECT_TRUE(Ask(name, L"pw", IDOK, store));
  EXPECT_EQ(seen_.entryName, std::wstring(2047, L'e'));
}

}  // namespace
}  // namespace tobrix::testing
