// html_view_win32.cpp - the HTML text window: the web-browser control "Shell.Explorer" hosted
// through OLE in a child window over a dialog control, its page written once from a stream,
// links opened in the user's browser, and the plain-text fallback in the placeholder.
#include "present/html_view_win32.h"

#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cwchar>
#include <new>
#include <vector>

#include "present/html_convert.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {
namespace {

// Shows a text as an HTML page in a child window laid over a placeholder control, or as plain text
// in the placeholder itself. ShowHtmlText creates the window, whose WM_CREATE calls CreateBrowser;
// that hosts the control and navigates to a blank page. The completion event then arrives through
// BrowserEvents and has the text written into that page from a stream. If creation or loading
// fails or the completion timer runs out, ShowPlainText takes over. ReleaseBrowser undoes whatever
// part was set up. The thread needs OLE initialised and a running message loop.
constexpr wchar_t kHtmlClassName[] = L"QalHtmlClassName";
constexpr UINT_PTR kCompletionTimer = 1;

// Identifiers the uuid library of mingw-w64 lacks.
constexpr CLSID kClsidHtmlDocument = {0x25336920, 0x03f9, 0x11cf, {0x8f, 0xd0, 0x00, 0xaa, 0x00, 0x68, 0x6f, 0x13}};
constexpr IID kDiidWebBrowserEvents2 = {0x34a715a0, 0x6587, 0x11d0, {0x92, 0x4a, 0x00, 0x20, 0xaf, 0xc7, 0xac, 0x4d}};

// Events of DWebBrowserEvents2 the view acts on.
constexpr DISPID kBeforeNavigate2 = 250;
constexpr DISPID kDocumentComplete = 259;
constexpr DISPID kNewWindow3 = 273;

constexpr DWORD kHostFlags = 0x44000000;  // DPI aware (0x40000000) and 0x04000000

// A by-reference VARIANT_BOOL argument of an event, or none.
VARIANT_BOOL* CancelFlag(const DISPPARAMS* params, UINT index) {
  if (params == nullptr || index >= params->cArgs) return nullptr;
  const VARIANT& v = params->rgvarg[index];
  // The type must match exactly, because the event writes its answer through this pointer; any
  // other type gives none and the event is left alone.
  return V_VT(&v) == (VT_BYREF | VT_BOOL) ? V_BOOLREF(&v) : nullptr;
}

// The text of a string argument, also when it is passed by reference inside a VARIANT.
const wchar_t* StringArgument(const DISPPARAMS* params, UINT index) {
  // The pointer returned belongs to the event's arguments and is good only while the event is
  // being handled.
  if (params == nullptr || index >= params->cArgs) return nullptr;
  const VARIANT* v = &params->rgvarg[index];
  if (V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
  if (V_VT(v) == VT_BSTR) return V_BSTR(v);
  if (V_VT(v) == (VT_BYREF | VT_BSTR)) return *V_BSTRREF(v);
  return nullptr;
}

}  // namespace

// The container side of the hosted control: one object, one count, five interfaces.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDispatch,
                          public IDocHostUIHandler {
 public:
  // The new object starts with a count of 1, which belongs to its creator.
  explicit BrowserSite(HWND window) noexcept : window_(window) {}

  // Takes a reference of its own. control must not be null, and no earlier control may still be
  // held, since it would be overwritten without a release.
  void SetControl(IUnknown* control) noexcept {
    control->AddRef();
    control_ = control;
  }
  [[nodiscard]] IUnknown* control() const noexcept { return control_; }
  [[nodiscard]] RECT* positionRect() noexcept { return &rect_; }
  // May be called repeatedly: ReleaseBrowser calls it, and the last Release does so again.
  void ReleaseControl() noexcept {
    if (control_ != nullptr) control_->Release();
    control_ = nullptr;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Each base has its own vtable, so the pointer has to be cast to the very interface asked for.
    // IUnknown always gets the IOleClientSite one, because COM compares that pointer to tell
    // objects apart.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IOleClientSite)) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == __uuidof(IOleInPlaceSite)) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == __uuidof(IOleInPlaceFrame)) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == __uuidof(IDispatch)) {
      *out = static_cast<IDispatch*>(this);
    } else if (iid == __uuidof(IDocHostUIHandler)) {
      *out = static_cast<IDocHostUIHandler*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // A plain increment, not an interlocked one: the site has to be used from a single thread.
  STDMETHODIMP_(ULONG) AddRef() override { return ++count_; }
  // The object may be gone on return, which is why the count is returned from a local copy.
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      ReleaseControl();
      delete this;
    }
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  // The out pointer is cleared even though the call fails, as COM callers expect.
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for both the in-place site and the frame
  STDMETHODIMP GetWindow(HWND* out) override {
    if (out == nullptr) return E_POINTER;
    *out = window_;
    return IsWindow(window_) ? S_OK : S_FALSE;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  // Describes the view's window as both frame and place of the control: position and clip are its
  // whole client area. The frame is returned with a reference that the control releases; a null
  // document window says that it is the same as the frame.
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                OLEINPLACEFRAMEINFO* info) override {
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr) {
      return E_POINTER;
    }
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    ::GetClientRect(window_, position);
    *clip = *position;
    info->fMDIApp = FALSE;
    info->hwndFrame = window_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

  // IDispatch: no ambient properties.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Every name is marked unknown, so a caller that looks only at the ids sees the failure too.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; ids != nullptr && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  // A control asking for an ambient property gets this answer and keeps its default.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // IDocHostUIHandler: the control keeps its own context menu and keys.
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (info == nullptr) return E_POINTER;
    info->dwFlags = kHostFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  // S_FALSE leaves the control to its own user interface.
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_FALSE;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  // S_FALSE says the host did not take the key, and the control goes on to handle it.
  STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  // No path and S_FALSE make the control use its default settings key.
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key != nullptr) *key = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (out != nullptr) *out = nullptr;
    return S_FALSE;
  }
  // S_FALSE with no new string means that the URL stays as it is.
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out != nullptr) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out != nullptr) *out = nullptr;
    return S_FALSE;
  }

 private:
  // Private, so that the object can only be ended through Release and not while a reference is
  // outstanding.
  ~BrowserSite() = default;

  ULONG count_ = 1;
  HWND window_;
  IUnknown* control_ = nullptr;
  RECT rect_{};
};

// The view's sink for DWebBrowserEvents2. A control that still holds it after its view has
// gone reaches nothing.
class BrowserEvents final : public IDispatch {
 public:
  // The view is not owned. Its destructor calls Detach, after which Invoke answers S_OK and does
  // nothing.
  explicit BrowserEvents(HtmlView& view) noexcept : view_(&view) {}
  void Detach() noexcept { view_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The event interface is a pure dispatch interface, so its identifier is answered with the
    // same pointer as IDispatch.
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != kDiidWebBrowserEvents2) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (view_ == nullptr) return S_OK;
    switch (id) {
      case kDocumentComplete:
        // Runs the page writing inside the event call, that is, while the control is still waiting
        // for the sink to return.
        view_->OnDocumentComplete();
        break;
      case kBeforeNavigate2: {
        // Arguments arrive last first: 0 Cancel, 5 URL, 6 the frame. Once the text is in
        // the page, a navigation of the page itself is a link the user followed.
        VARIANT_BOOL* cancel = CancelFlag(params, 0);
        // The count is checked first: index 6 exists only when at least seven arguments were
        // passed.
        IDispatch* frame = params != nullptr && params->cArgs > 6 && V_VT(&params->rgvarg[6]) == VT_DISPATCH
                               ? V_DISPATCH(&params->rgvarg[6])
                               : nullptr;
        // An inner frame reports a different object than browser_ and so navigates freely. Before
        // written_ is set, the blank page and the loading of the text pass as well.
        if (cancel != nullptr && view_->written_ && frame != nullptr && frame == view_->browser_) {
          *cancel = VARIANT_TRUE;
          (void)view_->OpenOutside(StringArgument(params, 5));
        }
        break;
      }
      // There is no test of written_ here: whenever the cancel flag is present the new window is
      // refused, whether or not the URL can then be opened outside.
      case kNewWindow3:
        // 0 URL, 3 Cancel: a link that asks for a window of its own.
        if (VARIANT_BOOL* cancel = CancelFlag(params, 3)) {
          *cancel = VARIANT_TRUE;
          (void)view_->OpenOutside(StringArgument(params, 0));
        }
        break;
      default:
        break;
    }
    return S_OK;
  }

 private:
  ~BrowserEvents() = default;

  ULONG count_ = 1;
  HtmlView* view_;
};

// Finds its view in the window's user data. Messages that arrive before WM_CREATE has stored it
// see null there and get only the default handling.
LRESULT CALLBACK HtmlViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE: {
      view = static_cast<HtmlView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
      // A failure does not stop the window from being created; ShowHtmlText sees it afterwards by
      // browser_ being null.
      if (view != nullptr) (void)view->CreateBrowser(window);
      break;
    }
    case WM_TIMER:
      if (view != nullptr && wParam == kCompletionTimer) {
        // Window timers repeat until killed, and the timeout must be handled once only.
        KillTimer(window, kCompletionTimer);
        view->OnCompletionTimeout();
      }
      break;
    case WM_DESTROY:
      // Also when the dialog goes and takes the view's window with it.
      if (view != nullptr && view->window_ == window) {
        // The browser is released while its window still exists. Clearing window_ afterwards keeps
        // CloseHtmlWindow from destroying the window a second time.
        view->ReleaseBrowser();
        view->window_ = nullptr;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Keys typed into the page reach the control before the dialog's own keyboard handling
// (IsDialogMessageW would take Tab, the arrows and Enter for the dialog).
LRESULT CALLBACK HtmlViewKeyHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* message = reinterpret_cast<MSG*>(lParam);
  // Only messages being taken off the queue count; a loop that first peeks without removing would
  // otherwise have the same key handled twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST) {
    // The focus is usually in a window the control made deep inside the view, so the parents are
    // searched for the view's class.
    for (HWND w = message->hwnd; w != nullptr; w = GetParent(w)) {
      wchar_t name[32] = {};
      if (GetClassNameW(w, name, 32) == 0 || lstrcmpW(name, kHtmlClassName) != 0) continue;
      auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(w, GWLP_USERDATA));
      ComPtr<IOleInPlaceActiveObject> active;
      if (view != nullptr && view->browser_ != nullptr &&
          SUCCEEDED(view->browser_->QueryInterface(__uuidof(IOleInPlaceActiveObject), active.put_void())) &&
          active->TranslateAccelerator(message) == S_OK) {
        // The control has used the key, and the message loop gets an empty message in its place,
        // so the dialog does not act on it too.
        message->message = WM_NULL;
      }
      break;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The sink may be null when memory is short. CreateBrowser then subscribes to nothing, no
// completion arrives, and the timer leads to the plain text.
HtmlView::HtmlView(HtmlViewOptions options) noexcept
    : options_(options), eventSink_(new (std::nothrow) BrowserEvents(*this)) {}

HtmlView::~HtmlView() {
  CloseHtmlWindow();
  ReleaseBrowser();
  if (eventSink_ != nullptr) {
    // Detached before the release, since a control that still holds a reference could call the
    // sink after the view is gone.
    eventSink_->Detach();
    eventSink_->Release();
  }
}

// May be called again for another text: the previous window and browser are closed first, and the
// text is copied because it is needed long after this call.
void HtmlView::ShowHtmlText(HINSTANCE instance, HWND placeholder, std::u16string_view text) {
  placeholder_ = placeholder;
  if (placeholder_ != nullptr) ShowWindow(placeholder_, SW_HIDE);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HtmlViewWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHtmlClassName;
  RegisterClassExW(&windowClass);  // a second registration fails harmlessly
  instance_ = instance;
  text_.assign(text);
  plainText_ = false;

  RECT r{};
  HWND parent = placeholder_ != nullptr ? GetParent(placeholder_) : nullptr;
  if (placeholder_ != nullptr) {
    GetWindowRect(placeholder_, &r);
    // Maps both corners from screen to parent coordinates, in which a child window is placed. The
    // window is then inset by one pixel left and right: 200 pixels of placeholder give 198 of
    // view.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  // Has to come before the new window: CreateBrowser overwrites window_ and site_ without
  // releasing them, and after this a window_ that is set must be the new one.
  CloseHtmlWindow();
  // WM_CREATE runs CreateBrowser and sets window_.
  (void)CreateWindowExW(0, kHtmlClassName, L"", WS_CHILD, r.left + 1, r.top, r.right - r.left - 2, r.bottom - r.top,
                        parent, nullptr, instance, this);
  // CreateBrowser sets window_ even when it fails later, so browser_ has to be tested too.
  if (window_ != nullptr && browser_ != nullptr) {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return;
  }
  // The window was created without WS_VISIBLE and never shown, so there is nothing to collapse.
  ShowPlainText(false);
}

void HtmlView::CloseHtmlWindow() noexcept {
  // Done before the window goes. Its WM_DESTROY calls ReleaseBrowser again, which then finds
  // nothing left to do.
  ReleaseBrowser();
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}

// Returns false after undoing its own steps with ReleaseBrowser, except where the site could not
// be allocated and there is nothing to undo. window_ stays set in each case.
bool HtmlView::CreateBrowser(HWND window) {
  // Set first, because events can arrive during the calls below and the handlers use window_ to
  // stop the timer.
  window_ = window;
  site_ = new (std::nothrow) BrowserSite(window);
  if (site_ == nullptr) return false;

  CLSID clsid{};
  ComPtr<IUnknown> control;
  if (FAILED(CLSIDFromString(L"Shell.Explorer", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, __uuidof(IUnknown),
                              control.put_void()))) {
    ReleaseBrowser();
    return false;
  }
  // From here on ReleaseBrowser can reach the control through the site; the local pointer gives up
  // its own reference at the end of the function.
  site_->SetControl(control.get());
  auto* clientSite = static_cast<IOleClientSite*>(site_);
  ComPtr<IOleObject> object;
  // The site comes before InitNew and the verbs, since the control asks it for its window and host
  // settings when it is activated.
  if (SUCCEEDED(control->QueryInterface(__uuidof(IOleObject), object.put_void()))) object->SetClientSite(clientSite);
  ComPtr<IPersistStreamInit> persist;
  if (SUCCEEDED(control->QueryInterface(__uuidof(IPersistStreamInit), persist.put_void()))) persist->InitNew();
  if (object) {
    for (LONG verb : {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE}) {
      object->DoVerb(verb, nullptr, clientSite, 0, window, site_->positionRect());
    }
  }

  // The reference obtained here stays in browser_ until ReleaseBrowser.
  if (FAILED(control->QueryInterface(__uuidof(IWebBrowser2), reinterpret_cast<void**>(&browser_)))) {
    browser_ = nullptr;
    ReleaseBrowser();
    return false;
  }
  ComPtr<IConnectionPointContainer> points;
  ComPtr<IConnectionPoint> point;
  // Subscribed before the navigation, or the completion of the blank page could go unnoticed and
  // the text would never be written.
  if (eventSink_ != nullptr && SUCCEEDED(control->QueryInterface(__uuidof(IConnectionPointContainer), points.put_void())) &&
      SUCCEEDED(points->FindConnectionPoint(kDiidWebBrowserEvents2, point.put()))) {
    // A cookie of 0 stands for no connection; ReleaseBrowser ends the subscription only when it is
    // not 0.
    if (FAILED(point->Advise(eventSink_, &eventCookie_))) eventCookie_ = 0;
  }

  // Cleared before Navigate, which may already raise the completion event; the tests of written_
  // below allow for that.
  written_ = false;
  VARIANT empty;
  VariantInit(&empty);
  BSTR blank = SysAllocString(L"about:blank");
  // The blank page supplies the document object into which LoadHtmlStream loads the text.
  browser_->Navigate(blank, &empty, &empty, &empty, &empty);
  SysFreeString(blank);

  // Without an engine that makes HTML documents the page never completes: the browser is
  // given up at once rather than after the wait.
  ComPtr<IUnknown> document;
  if (options_.needsDocumentEngine && !written_ &&
      FAILED(CoCreateInstance(kClsidHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), document.put_void()))) {
    ReleaseBrowser();
    return false;
  }
  // Not started when the page is already written. Otherwise it limits the wait for an event that
  // may never come.
  if (!written_) SetTimer(window, kCompletionTimer, options_.completionWaitMs, nullptr);
  // Bound to the current thread, so no module handle is needed, and only keys of this thread's
  // message loop are seen.
  keyHook_ = SetWindowsHookExW(WH_GETMESSAGE, HtmlViewKeyHook, nullptr, GetCurrentThreadId());
  return true;
}

// Works from any stage of CreateBrowser and may be called repeatedly, as each member is cleared
// once dealt with. The timer and the hook go first, so that neither can reach a half-released
// browser.
void HtmlView::ReleaseBrowser() noexcept {
  if (window_ != nullptr) KillTimer(window_, kCompletionTimer);
  if (keyHook_ != nullptr) UnhookWindowsHookEx(keyHook_);
  keyHook_ = nullptr;
  if (browser_ != nullptr) browser_->Release();
  browser_ = nullptr;
  if (site_ == nullptr) return;
  if (IUnknown* control = site_->control()) {
    ComPtr<IConnectionPointContainer> points;
    ComPtr<IConnectionPoint> point;
    if (eventCookie_ != 0 && SUCCEEDED(control->QueryInterface(__uuidof(IConnectionPointContainer), points.put_void())) &&
        SUCCEEDED(points->FindConnectionPoint(kDiidWebBrowserEvents2, point.put()))) {
      // The subscription ends before the control is closed, so closing raises no events in the
      // view.
      point->Unadvise(eventCookie_);
    }
    ComPtr<IOleObject> object;
    if (SUCCEEDED(control->QueryInterface(__uuidof(IOleObject), object.put_void()))) {
      object->Close(OLECLOSE_NOSAVE);
      // The control and the site hold references to each other; taking the site away from the
      // control and releasing the control below breaks that cycle.
      object->SetClientSite(nullptr);
    }
    ComPtr<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(control->QueryInterface(__uuidof(IOleInPlaceObject), inPlace.put_void()))) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
    }
  }
  eventCookie_ = 0;
  site_->ReleaseControl();
  // Gives up the view's own reference. The site deletes itself now or, if the control still holds
  // it, when the control lets go.
  site_->Release();
  site_ = nullptr;
}

// The first completion writes the text; later ones, such as that of the loaded text, change
// nothing.
void HtmlView::OnDocumentComplete() {
  if (!written_) {
    if (window_ != nullptr) KillTimer(window_, kCompletionTimer);
    WriteHtmlDocument();
  }
  // Set after the write, so a navigation raised by the loading itself is not taken for a followed
  // link. It is set even if the write ended in plain text, so it is not tried again.
  written_ = true;
}

void HtmlView::OnCompletionTimeout() {
  // A WM_TIMER already in the queue can still arrive after the timer was killed.
  if (written_) return;
  // Releases the browser but keeps the window, which ShowPlainText then shrinks to nothing.
  ReleaseBrowser();
  ShowPlainText(true);
}

void HtmlView::WriteHtmlDocument() {
  if (browser_ == nullptr) return;
  ComPtr<IStream> stream;
  *stream.put() = CreateHtmlDocumentStream(text_);
  if (stream) LoadHtmlStream(stream.get());
}

void HtmlView::LoadHtmlStream(IStream* stream) {
  ComPtr<IDispatch> document;
  ComPtr<IPersistStreamInit> persist;
  // get_Document can succeed and still give no object, hence the extra test. Any step that fails
  // ends the chain and leads to the plain text.
  if (browser_ != nullptr && SUCCEEDED(browser_->get_Document(document.put())) && document &&
      SUCCEEDED(document->QueryInterface(__uuidof(IPersistStreamInit), persist.put_void())) &&
      SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream))) {
    return;
  }
  ShowPlainText(true);
}

// collapse is for a view window that may already be visible: at size 0 x 0 it no longer covers the
// placeholder. Without a placeholder there is nowhere to show the text.
void HtmlView::ShowPlainText(bool collapse) {
  if (placeholder_ == nullptr) return;
  std::optional<std::u16string> plain = HtmlToPlainText(text_);
  if (!plain) return;
  if (collapse && window_ != nullptr) SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(placeholder_, SW_SHOW);
  // wchar_t has 16 bits on Windows, so the units can be handed over as they are.
  SetWindowTextW(placeholder_, reinterpret_cast<const wchar_t*>(plain->c_str()));
  plainText_ = true;
}

bool HtmlView::OpenOutside(const wchar_t* url) const {
  // Only what a browser or mail program opens: a link must never start a program.
  if (url == nullptr) return false;
  bool web = false;
  for (const wchar_t* scheme : {L"http:", L"https:", L"mailto:"}) {
    web = web || _wcsnicmp(url, scheme, wcslen(scheme)) == 0;
  }
  if (!web) return false;
  // ShellExecuteW reports success by a value above 32; smaller ones are error codes.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// The caller owns the one reference on the stream returned. Null when the document came out empty
// or the stream could not be made.
IStream* CreateHtmlDocumentStream(std::u16string_view text) {
  const std::u16string document = BuildHtmlDocument(text);
  if (document.empty()) return nullptr;
  const std::vector<std::uint8_t> bytes = EncodeHtmlDocument(document);
  // Zeroed because the allocation may be larger than asked for and the stream takes the block's
  // full size, so any surplus must read as zeros too.
  HGLOBAL block = bytes.empty() ? nullptr : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
  if (block != nullptr) {
    if (void* p = GlobalLock(block)) {
      CopyMemory(p, bytes.data(), bytes.size());
      GlobalUnlock(block);
    }
  }
  // A null block gives an empty stream that owns a block of its own.
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it at its last release; only when the call
  // fails is it still ours to free.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    if (block != nullptr) GlobalFree(block);
    return nullptr;
  }
  return stream;
}

}  // namespace tobrix
