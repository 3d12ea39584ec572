// dialog_images_win32.cpp - the logo from the module's PNG resources and the DPI scaling of
// the dialogs' static pictures.
#include "present/dialog_images_win32.h"

#include <objbase.h>
#include <wincodec.h>

#include "resources/resource.h"
#include "sfx/win32_handles_win32.h"

// GDI+'s flat entry points, declared here rather than through <gdiplus.h> and its C++ layer.
extern "C" {
// Finds the logo in the module and fits it, and the bitmap pictures of dialogs, to the screen's
// DPI. LoadLogoBitmap tries a bitmap resource and then a PNG, while RescaleDialogBitmaps walks a
// dialog's children; both take their target sizes from ScreenDpi and leave the copying to
// ScaleBitmap, which chooses between GDI and WIC. ScaleBitmap leaves its source alone, so both
// callers delete the old picture once they have the copy. Decoding a PNG needs GDI+ to be started
// and the WIC path needs COM initialised on the calling thread; neither is done here.
int WINAPI GdipCreateBitmapFromStream(IStream* stream, void** bitmap);
int WINAPI GdipCreateHBITMAPFromBitmap(void* bitmap, HBITMAP* result, DWORD background);
int WINAPI GdipDisposeImage(void* image);
}

namespace tobrix {
namespace {

// The uuid library of mingw-w64 lacks the imaging component's identifiers.
constexpr CLSID kClsidWicImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr IID kIidWicImagingFactory = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};

// Size assumed for the normal logo when neither resource 101 could be loaded but the large PNG can
// still be used.
constexpr int kDefaultLogoWidth = 93;
constexpr int kDefaultLogoHeight = 302;
constexpr int kMaxChildren = 512;

// On failure width and height keep their old values; LoadLogoBitmap relies on that for its default
// size. A negative height comes back positive.
[[nodiscard]] bool BitmapSize(HBITMAP bitmap, int& width, int& height) noexcept {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return false;
  width = info.bmWidth;
  height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  return true;
}

// A global memory block, freed with its holder.
class GlobalBlock {
 public:
  // Movable memory, because CreateStreamOnHGlobal requires a block allocated that way.
  explicit GlobalBlock(SIZE_T size) noexcept : block_(GlobalAlloc(GMEM_MOVEABLE, size)) {}
  ~GlobalBlock() {
    if (block_ != nullptr) GlobalFree(block_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  [[nodiscard]] HGLOBAL get() const noexcept { return block_; }

 private:
  HGLOBAL block_;
};

[[nodiscard]] HBITMAP StretchWithGdi(HBITMAP source, int width, int height) noexcept {
  HDC screen = GetDC(nullptr);
  // Made from the screen DC: a new memory DC holds a one-bit bitmap, so a bitmap compatible with
  // it would be monochrome.
  HBITMAP target = CreateCompatibleBitmap(screen, width, height);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  int sourceWidth = 0, sourceHeight = 0;
  if (target != nullptr && from != nullptr && to != nullptr && BitmapSize(source, sourceWidth, sourceHeight)) {
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, target);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    // The old objects go back before the DCs are deleted, since a bitmap still selected into a DC
    // cannot be deleted by its owner.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (from != nullptr) DeleteDC(from);
  if (to != nullptr) DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return target;
}

// The Fant scaler's pixels in a 32-bit top-down DIB section; none when a step fails.
[[nodiscard]] HBITMAP StretchWithWic(HBITMAP source, int width, int height) noexcept {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kClsidWicImagingFactory, nullptr, CLSCTX_INPROC_SERVER, kIidWicImagingFactory,
                              factory.put_void()))) {
    return nullptr;
  }
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(factory->CreateBitmapFromHBITMAP(source, nullptr, WICBitmapUsePremultipliedAlpha, bitmap.put())))
    return nullptr;
  ComPtr<IWICBitmapScaler> scaler;
  if (FAILED(factory->CreateBitmapScaler(scaler.put())) ||
      FAILED(scaler->Initialize(bitmap.get(), static_cast<UINT>(width), static_cast<UINT>(height),
                                WICBitmapInterpolationModeFant))) {
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, the row order in which CopyPixels writes.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (target == nullptr) return nullptr;
  // Four bytes a pixel keep every row on the DWORD boundary a DIB needs, so no padding arises:
  // width 139 gives 556 bytes.
  const UINT stride = static_cast<UINT>(width) * 4;
  if (FAILED(scaler->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height), static_cast<BYTE*>(bits)))) {
    DeleteObject(target);
    return nullptr;
  }
  return target;
}

}  // namespace

// Sets both axes at once. Without a screen DC they keep their values; while they are 0 every
// scaled size is 0 and IsHighDpi is false, so pictures stay as they are.
void ScreenDpi::Read() noexcept {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return;
  x_ = GetDeviceCaps(screen, LOGPIXELSX);
  y_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
}

int ScreenDpi::ScaleForDpiX(int pixels) noexcept {
  if (x_ == 0) Read();
  return pixels * x_ / 96;
}

int ScreenDpi::ScaleForDpiY(int pixels) noexcept {
  if (y_ == 0) Read();
  return pixels * y_ / 96;
}

// The cut in the division puts the limit at exactly 120 DPI: 100 * 120 / 96 is 125, while 119 DPI
// gives 123.
bool ScreenDpi::IsHighDpi() noexcept { return ScaleForDpiX(100) >= 125 || ScaleForDpiY(100) >= 125; }

HBITMAP LoadPngResource(HINSTANCE module, int number) noexcept {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), L"PNG");
  if (found == nullptr) return nullptr;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (size == 0 || bytes == nullptr) return nullptr;

  GlobalBlock block(size);
  if (block.get() == nullptr) return nullptr;
  void* copy = GlobalLock(block.get());
  if (copy == nullptr) return nullptr;
  CopyMemory(copy, bytes, size);
  GlobalUnlock(block.get());

  HBITMAP result = nullptr;
  ComPtr<IStream> stream;
  // FALSE keeps the stream from freeing the memory, which stays with block; block is declared
  // before stream and therefore also outlives it.
  if (SUCCEEDED(CreateStreamOnHGlobal(block.get(), FALSE, stream.put()))) {
    void* image = nullptr;
    const bool decoded = GdipCreateBitmapFromStream(stream.get(), &image) == 0 && image != nullptr;
    // GDI+ keeps its own reference to the stream for as long as the image needs it.
    stream.Reset();
    if (decoded) {
      if (GdipCreateHBITMAPFromBitmap(image, &result, 0x00FFFFFF) != 0) result = nullptr;
      GdipDisposeImage(image);
    }
  }
  return result;
}

HBITMAP ScaleBitmap(HBITMAP source, int width, int maxHeight, int bitsPerPixel) noexcept {
  int sourceWidth = 0, sourceHeight = 0;
  if (!BitmapSize(source, sourceWidth, sourceHeight) || sourceWidth <= 0 || width <= 0) {
    return static_cast<HBITMAP>(CopyImage(source, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  }
  // Multiplied before dividing to keep the ratio. At 144 DPI a 93 x 302 logo is asked for with
  // width 139 and maxHeight 453, and 139 * 302 / 93 gives 451. When the cap applies, only the
  // height shrinks, not the width.
  int height = width * sourceHeight / sourceWidth;
  if (height > maxHeight) height = maxHeight;
  // The depth test comes before the test for equal size, so on such screens a picture of unchanged
  // size goes through StretchBlt too.
  if (bitsPerPixel < 32) return StretchWithGdi(source, width, height);
  if (width == sourceWidth && height == sourceHeight) {
    return static_cast<HBITMAP>(CopyImage(source, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  }
  if (HBITMAP scaled = StretchWithWic(source, width, height)) return scaled;
  return static_cast<HBITMAP>(CopyImage(source, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HBITMAP ScaleBitmap(HBITMAP source, int width, int maxHeight) noexcept {
  HDC screen = GetDC(nullptr);
  const int bits = screen != nullptr ? GetDeviceCaps(screen, BITSPIXEL) : 32;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return ScaleBitmap(source, width, maxHeight, bits);
}

HBITMAP LoadLogoBitmap(HINSTANCE module, ScreenDpi& dpi) noexcept {
  HBITMAP logo = LoadBitmapW(module, MAKEINTRESOURCEW(IDB_LOGO));
  const bool fromBitmap = logo != nullptr;
  if (!fromBitmap) logo = LoadPngResource(module, IDB_LOGO);
  int width = kDefaultLogoWidth, height = kDefaultLogoHeight;
  // Measured before the large PNG replaces the normal one, so the final size follows the normal
  // picture and the large one only adds detail.
  if (logo != nullptr) (void)BitmapSize(logo, width, height);
  if (!dpi.IsHighDpi()) return logo;
  if (!fromBitmap) {
    if (HBITMAP large = LoadPngResource(module, IDB_LOGO_LARGE)) {
      if (logo != nullptr) DeleteObject(logo);
      logo = large;
    }
  }
  if (logo == nullptr) return nullptr;
  HBITMAP scaled = ScaleBitmap(logo, dpi.ScaleForDpiX(width), dpi.ScaleForDpiY(height));
  DeleteObject(logo);
  return scaled;
}

void RescaleDialogBitmaps(HWND dialog, ScreenDpi& dpi) noexcept {
  if (!dpi.IsHighDpi()) return;
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  // Each child's picture is measured as it is now, so a second call on the same dialog enlarges
  // again: at 144 DPI 32 pixels become 48, then 72.
  for (int i = 0; i < kMaxChildren && child != nullptr; ++i) {
    wchar_t name[16] = {};
    const int length = GetClassNameW(child, name, 16);
    // Case is ignored because the system spells the class "Static". A name cut to the 15
    // characters the buffer holds is still too long to match.
    const bool isStatic = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, length, L"STATIC", 6) == CSTR_EQUAL;
    // The low five bits of a static control's style hold its type; SS_BITMAP is one value among
    // them, not a flag, hence the mask and the comparison.
    if (isStatic && (GetWindowLongPtrW(child, GWL_STYLE) & 0x1F) == SS_BITMAP) {
      auto picture = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      int width = 0, height = 0;
      if (picture != nullptr && BitmapSize(picture, width, height)) {
        HBITMAP scaled = ScaleBitmap(picture, dpi.ScaleForDpiX(width), dpi.ScaleForDpiY(height));
        SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled));
        // Deleted only after the control has been given the copy, so that it does not paint from a
        // dead handle.
        DeleteObject(picture);
      }
    }
    child = GetWindow(child, GW_HWNDNEXT);
    // Stops if the sibling chain leads back to its start; together with kMaxChildren this bounds
    // the walk while windows change.
    if (child == first) break;
  }
}

}  // namespace tobrix
