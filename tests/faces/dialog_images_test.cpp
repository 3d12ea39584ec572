// dialog_images_test.cpp - the logo and the dialogs' pictures at each DPI: the DPI factor and
// the high-DPI threshold, which PNG resource the logo comes from and the size it is scaled
// to, the WIC scaler against GDI's stretch, the aspect ratio's cut, and the rescaling of a
// dialog's static bitmaps.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "present/dialog_images_win32.h"
#include "resources/resource.h"
#include "sfx/win32_handles_win32.h"

namespace tobrix {
namespace {

struct Size {
  int width, height;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

Size SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

bool IsDibSection(HBITMAP bitmap, bool* topDown = nullptr, int* bits = nullptr) {
  DIBSECTION section{};
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section) return false;
  if (topDown != nullptr) *topDown = section.dsBmih.biHeight < 0;
  if (bits != nullptr) *bits = section.dsBmih.biBitCount;
  return true;
}

// The pixels as 32-bit BGRA, top row first.
std::vector<std::uint32_t> Pixels(HBITMAP bitmap) {
  const Size size = SizeOf(bitmap);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = -size.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, size.height, pixels.data(), &info, DIB_RGB_COLORS), size.height);
  ReleaseDC(nullptr, screen);
  for (auto& p : pixels) p &= 0x00FFFFFF;  // GetDIBits leaves the alpha byte undefined
  return pixels;
}

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A 32-bit top-down bitmap: red, green on top, blue, white below.
HBITMAP Quadrants(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[y * width + x] = 0xFF000000u | (y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite));
  return bitmap;
}

// A 32-bit bitmap of width x height whose columns are black and white in turn.
HBITMAP Stripes(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[y * width + x] = x % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
  return bitmap;
}

HBITMAP Handle(const UniqueGdiObject& object) { return static_cast<HBITMAP>(object.get()); }

TEST(ScreenDpi, ScalesPerAxisAndTurnsHighFrom120) {
  struct Case {
    int dpi;
    int scaled93;
    bool high;
  };
  for (const Case& c : {Case{96, 93, false}, Case{119, 115, false}, Case{120, 116, true}, Case{144, 139, true},
                        Case{192, 186, true}}) {
    SCOPED_TRACE(c.dpi);
    ScreenDpi dpi(c.dpi, c.dpi);
    EXPECT_EQ(dpi.ScaleForDpiX(93), c.scaled93);
    EXPECT_EQ(dpi.ScaleForDpiY(93), c.scaled93);
    EXPECT_EQ(dpi.IsHighDpi(), c.high);
  }
  EXPECT_TRUE(ScreenDpi(96, 120).IsHighDpi());
  EXPECT_TRUE(ScreenDpi(120, 96).IsHighDpi());
  ScreenDpi mixed(96, 144);
  EXPECT_EQ(mixed.ScaleForDpiX(302), 302);
  EXPECT_EQ(mixed.ScaleForDpiY(302), 453);
}

TEST(ScreenDpi, ReadsTheScreenWhenNotGiven) {
  HDC screen = GetDC(nullptr);
  const int x = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ScreenDpi dpi;
  EXPECT_EQ(dpi.ScaleForDpiX(96), x);
}

// PNG 101 below 120 DPI; from there PNG 102 scaled to PNG 101's size times the factor, where
// the 186 x 604 picture's own aspect ratio decides the height.
TEST(LogoBitmap, ComesFromThePngForTheDpiAtItsScaledSize) {
  struct Case {
    int dpi;
    Size size;
  };
  HINSTANCE module = GetModuleHandleW(nullptr);
  UniqueGdiObject normal(LoadPngResource(module, IDB_LOGO));
  UniqueGdiObject large(LoadPngResource(module, IDB_LOGO_LARGE));
  ASSERT_TRUE(normal);
  ASSERT_TRUE(large);
  EXPECT_EQ(SizeOf(Handle(normal)), (Size{93, 302}));
  EXPECT_EQ(SizeOf(Handle(large)), (Size{186, 604}));

  for (const Case& c : {Case{96, {93, 302}}, Case{119, {93, 302}}, Case{120, {116, 376}}, Case{144, {139, 451}},
                        Case{192, {186, 604}}}) {
    SCOPED_TRACE(c.dpi);
    ScreenDpi dpi(c.dpi, c.dpi);
    UniqueGdiObject logo(LoadLogoBitmap(module, dpi));
    ASSERT_TRUE(logo);
    EXPECT_EQ(SizeOf(Handle(logo)), c.size);
    if (c.dpi < 120) {
      EXPECT_EQ(Pixels(Handle(logo)), Pixels(Handle(normal)));
    }
    if (c.dpi == 192) {  // PNG 102's own size: copied, not resampled
      EXPECT_EQ(Pixels(Handle(logo)), Pixels(Handle(large)));
    }
    if (c.dpi == 144) {
      int bits = 0;
      EXPECT_TRUE(IsDibSection(Handle(logo), nullptr, &bits));
      EXPECT_EQ(bits, 32);
    }
  }
}

TEST(LogoBitmap, MissingPngGivesNone) {
  EXPECT_EQ(LoadPngResource(GetModuleHandleW(nullptr), 4711), nullptr);
  EXPECT_EQ(LoadPngResource(GetModuleHandleW(nullptr), IDI_MAINICON), nullptr);  // an icon, no PNG
}

// WIC's scaler into a 32-bit top-down DIB section, GDI's stretch (for screens below 32 bits)
// into a screen-compatible bitmap; both keep the picture the right way up. (Wine's scaler
// samples the nearest pixel in every mode, so the Fant filter's averaging is not seen here.)
TEST(ScaleBitmap, WicForTrueColourScreensGdiBelow) {
  UniqueGdiObject quadrants(Quadrants(8, 8));
  struct Case {
    int bits;
    bool dibSection;
  };
  for (const Case& c : {Case{32, true}, Case{16, false}}) {
    SCOPED_TRACE(c.bits);
    UniqueGdiObject scaled(ScaleBitmap(Handle(quadrants), 4, 4, c.bits));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(SizeOf(Handle(scaled)), (Size{4, 4}));
    int bits = 0;
    EXPECT_EQ(IsDibSection(Handle(scaled), nullptr, &bits), c.dibSection);
    if (c.dibSection) {
      EXPECT_EQ(bits, 32);
    }
    const std::vector<std::uint32_t> p = Pixels(Handle(scaled));
    EXPECT_EQ(p[0], kRed);
    EXPECT_EQ(p[3], kGreen);
    EXPECT_EQ(p[12], kBlue);
    EXPECT_EQ(p[15], kWhite);
  }
}

TEST(ScaleBitmap, HeightFollowsTheAspectRatioUpToTheMaximum) {
  UniqueGdiObject source(Stripes(93, 302));
  struct Case {
    int width, maxHeight;
    Size size;
  };
  for (const Case& c : {Case{139, 453, {139, 451}}, Case{139, 400, {139, 400}}, Case{93, 302, {93, 302}}}) {
    SCOPED_TRACE(c.maxHeight);
    UniqueGdiObject scaled(ScaleBitmap(Handle(source), c.width, c.maxHeight, 32));
    EXPECT_EQ(SizeOf(Handle(scaled)), c.size);
    EXPECT_NE(scaled.get(), source.get()) << "the source is never handed back";
  }
  EXPECT_NE(GetObjectW(Handle(source), 0, nullptr), 0) << "the source was deleted";
}

class RescaleDialogBitmapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HINSTANCE module = GetModuleHandleW(nullptr);
    dialog_.Reset(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 600, nullptr, nullptr, module, nullptr));
    ASSERT_TRUE(dialog_);
    picture_ = CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_BITMAP, 0, 0, 10, 10, dialog_.get(), nullptr, module,
                               nullptr);
    iconControl_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_ICON, 0, 0, 32, 32, dialog_.get(), nullptr,
                                   module, nullptr);
    empty_ = CreateWindowExW(0, L"static", L"", WS_CHILD | SS_BITMAP, 0, 0, 10, 10, dialog_.get(), nullptr, module,
                             nullptr);
    bitmap_ = Stripes(93, 302);
    SendMessageW(picture_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_));
    icon_ = LoadIconW(nullptr, IDI_APPLICATION);
    SendMessageW(iconControl_, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon_));
  }
  void TearDown() override {
    HBITMAP held = Picture();
    dialog_.Reset();
    DeleteObject(held);
    DeleteObject(bitmap_);
  }
  HBITMAP Picture() const { return reinterpret_cast<HBITMAP>(SendMessageW(picture_, STM_GETIMAGE, IMAGE_BITMAP, 0)); }

  UniqueWindow dialog_;
  HWND picture_ = nullptr, iconControl_ = nullptr, empty_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HICON icon_ = nullptr;
};

// (The control may keep a copy of what it is given, so the tests compare with what it holds.)
TEST_F(RescaleDialogBitmapsTest, HighDpiScalesEveryStaticBitmapAndDeletesTheOld) {
  ScreenDpi dpi(144, 144);
  HBITMAP before = Picture();
  ASSERT_EQ(SizeOf(before), (Size{93, 302}));
  RescaleDialogBitmaps(dialog_.get(), dpi);
  ASSERT_NE(Picture(), before);
  EXPECT_EQ(SizeOf(Picture()), (Size{139, 451}));
  BITMAP gone{};
  EXPECT_EQ(GetObjectW(before, sizeof gone, &gone), 0) << "the old picture was not deleted";
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(iconControl_, STM_GETIMAGE, IMAGE_ICON, 0)), icon_);
  EXPECT_EQ(SendMessageW(empty_, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
}

TEST_F(RescaleDialogBitmapsTest, BelowHighDpiNothingChanges) {
  ScreenDpi dpi(119, 119);
  HBITMAP before = Picture();
  RescaleDialogBitmaps(dialog_.get(), dpi);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(SizeOf(Picture()), (Size{93, 302}));
}

}  // namespace
}  // namespace tobrix
