// html_view_test.cpp - the HTML text window where no browser engine exists (Wine): the text in
// the placeholder in its plain-text form, the view's window over the placeholder, the bounded
// wait for a page that never completes, the view's window going with its dialog, and the
// document stream the browser's page would load.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/html_view_win32.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {
namespace {

std::wstring Text(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool OwnStyleVisible(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

RECT RectInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class HtmlViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t folder[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    richEdit_.Reset(LoadLibraryW((std::wstring(folder, n) + L"\\riched20.dll").c_str()));
    ASSERT_TRUE(richEdit_);
  }
  static void TearDownTestSuite() { richEdit_.Reset(); }
  void SetUp() override {
    dialog_.Reset(CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(dialog_);
    placeholder_ = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 20, 30,
                                   200, 100, dialog_.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(placeholder_, nullptr);
  }

  // Processes messages until done() holds; gives up after about 20 seconds.
  template <typename Done>
  static void PumpUntil(Done done) {
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 20000, nullptr);
    MSG message;
    while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.wParam == watchdog) break;
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, watchdog);
  }

  void ShowIn(HtmlView& view, std::u16string_view text) {
    view.ShowHtmlText(GetModuleHandleW(nullptr), placeholder_, text);
  }

  static inline UniqueModule richEdit_;
  UniqueWindow dialog_;
  HWND placeholder_ = nullptr;
};

// What the placeholder shows for each kind of text when there is no browser.
TEST_F(HtmlViewTest, WithoutBrowserEngineThePlaceholderShowsThePlainText) {
  struct Case {
    const char16_t* text;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {u"<b>Hi</b> there&amp;<br>x</p>y", L"Hi there\r\nx\r\n\r\ny"},
      {u"<b>HTML</b> line\r\nbreaks  collapse", L"HTML line breaks collapse"},
      {u"Plain <b>text\r\nkeeps  its breaks", L"Plain text\r\nkeeps its breaks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.shown)));
    HtmlView view;
    ShowIn(view, c.text);
    EXPECT_FALSE(view.hasBrowser());
    EXPECT_TRUE(view.showsPlainText());
    ASSERT_NE(view.window(), nullptr);
    EXPECT_FALSE(OwnStyleVisible(view.window())) << "the view's window is shown without a browser";
    EXPECT_TRUE(OwnStyleVisible(placeholder_));
    EXPECT_EQ(Text(placeholder_), c.shown);

    // The view's window covers the placeholder but for one pixel at each side.
    RECT p = RectInParent(placeholder_), w = RectInParent(view.window());
    EXPECT_EQ(w.left, p.left + 1);
    EXPECT_EQ(w.right, p.right - 1);
    EXPECT_EQ(w.top, p.top);
    EXPECT_EQ(w.bottom, p.bottom);
  }
}

// Wine's browser control is created and hosted, but its page never completes: the view
// shows the text as plain text once the wait is over, and lets the control go.
TEST_F(HtmlViewTest, PageThatNeverCompletesGivesThePlainTextAfterTheWait) {
  HtmlView view(HtmlViewOptions{200, false});
  ShowIn(view, u"<p>Read <b>this</b></p>first");
  ASSERT_TRUE(view.hasBrowser()) << "the web-browser control could not be hosted";
  EXPECT_TRUE(OwnStyleVisible(view.window()));
  EXPECT_FALSE(OwnStyleVisible(placeholder_));
  EXPECT_FALSE(view.showsPlainText());

  PumpUntil([&] { return view.showsPlainText(); });
  ASSERT_TRUE(view.showsPlainText()) << "still waiting for the page";
  EXPECT_FALSE(view.hasBrowser());
  RECT w = RectInParent(view.window());
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.right - w.left, 0);
  EXPECT_EQ(w.bottom - w.top, 0);
  EXPECT_TRUE(OwnStyleVisible(placeholder_));
  EXPECT_EQ(Text(placeholder_), L"Read this\r\n\r\nfirst");
}

TEST_F(HtmlViewTest, CloseHtmlWindowReleasesTheBrowserAndLeavesThePlaceholder) {
  HtmlView view(HtmlViewOptions{60000, false});
  ShowIn(view, u"text");
  ASSERT_TRUE(view.hasBrowser());
  HWND window = view.window();
  view.CloseHtmlWindow();
  EXPECT_FALSE(view.hasBrowser());
  EXPECT_EQ(view.window(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(OwnStyleVisible(placeholder_)) << "the placeholder is the caller's to show";
}

// The dialog ends while its page is still loading: the view lets the control go and forgets
// its window with it.
TEST_F(HtmlViewTest, ViewWindowGoesWithItsDialog) {
  HtmlView view(HtmlViewOptions{60000, false});
  ShowIn(view, u"text");
  ASSERT_TRUE(view.hasBrowser());
  dialog_.Reset();
  EXPECT_FALSE(view.hasBrowser());
  EXPECT_EQ(view.window(), nullptr);
}

std::vector<BYTE> StreamBytes(IStream* stream) {
  STATSTG stat{};
  EXPECT_TRUE(SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)));
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  EXPECT_TRUE(SUCCEEDED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)));
  EXPECT_EQ(read, bytes.size());
  return bytes;
}

// The stream handed to the page: byte-order mark, the document in UTF-8, its terminator,
// and zeros up to 6 x characters + 9 bytes.
TEST(HtmlDocumentStream, HoldsTheConvertedDocumentInUtf8) {
  struct Case {
    const char16_t* text;
    const char* document;  // UTF-8
  };
  const Case cases[] = {
      {u"Line one\r\n\r\nLine  two \u00e9",
       "<style>body{font-family:\"Arial\";font-size:12;}</style><html><head><meta http-equiv=\"content-type\" "
       "content=\"text/html; charset=utf-8\"></head>Line one<br>Line &nbsp;two \xc3\xa9</html>"},
      {u"   <HTML><body><i>x</i></body></html>",
       "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><body><i>x</i>"
       "</body></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    ComPtr<IStream> stream;
    *stream.put() = CreateHtmlDocumentStream(c.text);
    ASSERT_TRUE(stream);
    std::vector<BYTE> bytes = StreamBytes(stream.get());
    const std::string document(c.document);
    int characters = MultiByteToWideChar(CP_UTF8, 0, document.data(), static_cast<int>(document.size()), nullptr, 0);
    std::vector<BYTE> expected(static_cast<size_t>(6 * characters + 9), 0);
    expected[0] = 0xEF;
    expected[1] = 0xBB;
    expected[2] = 0xBF;
    std::copy(document.begin(), document.end(), expected.begin() + 3);
    EXPECT_EQ(bytes, expected);
  }
}

}  // namespace
}  // namespace tobrix
