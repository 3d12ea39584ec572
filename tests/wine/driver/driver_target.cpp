// driver_target.cpp - a small dialog program the test driver's own tests work against.
//
// The dialog "Driver target" has: default button 1 "Go" (ends with the number typed in edit
// 102 as exit code), 2 "Cancel" (exit code 255), 103 "Nested" (opens the modal dialog
// "Nested dialog" with edit 104 and OK/Cancel; OK copies its text into label 108), 105 a
// disabled button, 106 a hidden label, 107 "Box" (a warning box "Error"; afterwards label
// 108 reads "box closed"), rich edit 104 with a plain line and a bold dark red line.
// With the argument box-first the box is shown from WM_INITDIALOG, before the dialog is
// ever visible, as a silent installer shows its errors.
#include <windows.h>
#include <richedit.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Builds a DLGTEMPLATE with its items in memory; every item is a class name and a text.
class DialogTemplate {
 public:
  DialogTemplate(const wchar_t* caption, short cx, short cy) {
    DLGTEMPLATE t{};
    t.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = cx;
    t.cy = cy;
    Append(&t, sizeof t);
    Word(0);  // no menu
    Word(0);  // default class
    Text(caption);
    Word(8);
    Text(L"MS Shell Dlg 2");
  }

  void Item(const wchar_t* cls, const wchar_t* text, WORD id, DWORD style, short x, short y, short cx, short cy) {
    Align();
    DLGITEMTEMPLATE it{};
    it.style = style | WS_CHILD;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.id = id;
    Append(&it, sizeof it);
    Text(cls);
    Text(text);
    Word(0);  // no creation data
    ++reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit;
  }

  const DLGTEMPLATE* Get() {
    Align();
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  void Append(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Word(WORD w) { Append(&w, sizeof w); }
  void Text(const wchar_t* s) { Append(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<unsigned char> bytes_;
};

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

void AppendLine(HWND edit, const wchar_t* text, bool error) {
  SendMessageW(edit, EM_SETSEL, 100000000, 100000000);
  CHARFORMATW f{};
  f.cbSize = sizeof f;
  SendMessageW(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&f));
  f.dwMask = CFM_BOLD;
  if (error) {
    f.dwMask |= CFM_COLOR;
    f.dwEffects = CFE_BOLD;
    f.crTextColor = RGB(160, 0, 0);
  } else {
    f.dwEffects &= ~CFE_BOLD;
  }
  SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageW(edit, EM_SETSEL, 100000000, 100000000);
  if (error) {
    f.dwEffects = CFE_AUTOCOLOR;
    f.dwMask = CFM_BOLD | CFM_COLOR;
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  }
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\n"));
}

void ShowBox(HWND owner) {
  MessageBoxW(owner, L"\"C:\\Target dir\"\nfolder is not accessible", L"Error", MB_ICONWARNING);
}

INT_PTR CALLBACK NestedProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    wchar_t text[256] = L"";
    GetDlgItemTextW(dlg, 104, text, 256);
    HWND owner = GetWindow(dlg, GW_OWNER);
    if (LOWORD(wp) == IDOK) SetDlgItemTextW(owner, 108, text);
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

struct Options {
  bool boxFirst = false;
};

INT_PTR CALLBACK MainProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      HWND edit = GetDlgItem(dlg, 104);
      AppendLine(edit, L"plain line", false);
      AppendLine(edit, L"error line", true);
      if (reinterpret_cast<const Options*>(lp)->boxFirst) ShowBox(dlg);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          wchar_t text[32] = L"";
          GetDlgItemTextW(dlg, 102, text, 32);
          EndDialog(dlg, _wtoi(text));
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dlg, 255);
          return TRUE;
        case 103: {
          DialogTemplate t(L"Nested dialog", 160, 60);
          t.Item(L"EDIT", L"", 104, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 8, 144, 14);
          t.Item(L"BUTTON", L"OK", IDOK, kButton | BS_DEFPUSHBUTTON, 40, 36, 50, 14);
          t.Item(L"BUTTON", L"Cancel", IDCANCEL, kButton, 100, 36, 50, 14);
          DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), dlg, NestedProc, 0);
          return TRUE;
        }
        case 107:
          ShowBox(dlg);
          SetDlgItemTextW(dlg, 108, L"box closed");
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  LoadLibraryW(L"riched20.dll");
  Options options;
  options.boxFirst = wcsstr(commandLine, L"box-first") != nullptr;
  DialogTemplate t(L"Driver target", 240, 150);
  t.Item(L"RichEdit20W", L"", 104, WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY, 8, 8, 224, 50);
  t.Item(L"EDIT", L"7", 102, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 64, 100, 14);
  t.Item(L"STATIC", L"", 108, WS_VISIBLE, 116, 66, 116, 10);
  t.Item(L"BUTTON", L"Nested", 103, kButton, 8, 86, 60, 14);
  t.Item(L"BUTTON", L"Off", 105, kButton | WS_DISABLED, 76, 86, 60, 14);
  t.Item(L"BUTTON", L"Box", 107, kButton, 144, 86, 60, 14);
  t.Item(L"STATIC", L"hidden", 106, 0, 8, 106, 60, 10);
  t.Item(L"BUTTON", L"Go", IDOK, kButton | BS_DEFPUSHBUTTON, 108, 128, 60, 14);
  t.Item(L"BUTTON", L"Cancel", IDCANCEL, kButton, 174, 128, 60, 14);
  return static_cast<int>(DialogBoxIndirectParamW(instance, t.Get(), nullptr, MainProc, reinterpret_cast<LPARAM>(&options)));
}
