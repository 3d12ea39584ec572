// dialog_images_win32.h - the logo and the dialogs' static pictures at the screen's DPI: PNG
// resources decoded by GDI+, scaled by WIC (by GDI on screens of fewer than 32 bits).
#pragma once

#include <windows.h>

namespace tobrix {

// The screen's DPI, read from the screen's device context on first use and kept; a read
// that gave 0 is made again at the next use. Tests give fixed values.
class ScreenDpi {
 public:
  ScreenDpi() noexcept = default;
  ScreenDpi(int x, int y) noexcept : x_(x), y_(y) {}

  // pixels x DPI / 96 for that axis, cut toward zero.
  [[nodiscard]] int ScaleForDpiX(int pixels) noexcept;
  [[nodiscard]] int ScaleForDpiY(int pixels) noexcept;
  // True from 120 DPI (125 %) on, on either axis.
  [[nodiscard]] bool IsHighDpi() noexcept;

 private:
  [[gnu::noinline]] void Read() noexcept;
  int x_ = 0;
  int y_ = 0;
};

// The bitmap of PNG resource number (type "PNG") of module, transparent pixels on white;
// none when the resource is missing, empty or not decodable. The caller owns it.
[[nodiscard]] HBITMAP LoadPngResource(HINSTANCE module, int number) noexcept;

// A new bitmap of width x min(width x source height / source width, maxHeight): WIC's Fant
// scaler into a 32-bit DIB section, or StretchBlt when bitsPerPixel is below 32. A size
// equal to the source's gives a DIB-section copy; a failing WIC step an unscaled copy. The
// source is left alone; none only when no copy can be made either.
[[nodiscard]] HBITMAP ScaleBitmap(HBITMAP source, int width, int maxHeight, int bitsPerPixel) noexcept;
// The same for the screen's own depth.
[[nodiscard]] HBITMAP ScaleBitmap(HBITMAP source, int width, int maxHeight) noexcept;

// The logo of module for this screen: bitmap resource 101 when there is one, else PNG 101;
// on a high-DPI screen PNG 102 (unless the bitmap resource was found), scaled to the normal
// picture's size times the DPI factor. None when there is no picture. The caller owns it.
[[nodiscard]] HBITMAP LoadLogoBitmap(HINSTANCE module, ScreenDpi& dpi) noexcept;

// On a high-DPI screen, replaces the picture of each static bitmap control of dialog (the
// first 512 children) by a copy scaled by the DPI factor, and deletes the old picture.
void RescaleDialogBitmaps(HWND dialog, ScreenDpi& dpi) noexcept;

}  // namespace tobrix
