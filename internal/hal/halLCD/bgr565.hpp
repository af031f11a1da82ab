// The panel's framebuffer seen as an image, and the conversion of a rendered RGBA image into
// it.
//
// Pixel format: 16 bits per pixel stored low byte first, red in bits 15-11, green in bits
// 10-5, blue in bits 4-0, no transparency. Every channel is put through a square law before
// it is packed, c' = (c * c) >> 8, which the panel's gamma wants; reading a pixel back does
// not undo it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vorrel/helpers/errors.hpp"

namespace halLCD {

// A colour in the non-premultiplied 8-bit RGBA model, the only colour model of this package.
struct NRGBA {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  std::uint8_t A = 0;

  friend bool operator==(const NRGBA&, const NRGBA&) = default;
};

// A rectangle of pixels: x0 <= x < x1, y0 <= y < y1. Empty when x1 <= x0 or y1 <= y0.
struct Rectangle {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  int Dx() const { return x1 - x0; }
  int Dy() const { return y1 - y0; }
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// A rendered image, independent of the widget toolkit: non-premultiplied RGBA8888, four bytes
// per pixel in the order R G B A, rows `stride` bytes apart, origin at the top left. The
// caller owns the pixels; they must stay valid for the call they are passed to.
struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row, at least 4 * width
  const std::uint8_t* rgba = nullptr;
};

// Images larger than this in either direction are refused (no display comes near it, and
// the encoders' size arithmetic stays far from overflow).
inline constexpr int kMaxImageSide = 16384;

// No error for a usable image: sides 0..kMaxImageSide, stride >= 4 * width and pixels
// present unless the image is empty. Otherwise "invalid image: ...".
helpers::Error CheckImage(const Image& img);

// The mapped framebuffer as an image. Pixel (x, y) of Rect is at byte y * Stride + 2 * x of
// Pix. The view does not own the memory.
//
// Points outside Rect are ignored by Set and read as transparent black by At. So are points
// whose two bytes would fall outside Pix (a view built by hand with a Rect the memory does
// not hold), where the bytes are left alone.
struct BGR565 {
  std::span<std::uint8_t> Pix;
  int Stride = 0;
  Rectangle Rect;

  Rectangle Bounds() const { return Rect; }

  // Alpha is ignored: the pixel is replaced by the colour's squared channels.
  void Set(int x, int y, NRGBA c) const;
  // The stored channels widened back to 8 bits (low bits zero), alpha 255.
  NRGBA At(int x, int y) const;

 private:
  // The byte index of (x, y), or -1 when the point is not drawable.
  std::ptrdiff_t offset(int x, int y) const;
};

// The 16-bit word Set stores for a colour.
std::uint16_t Pack(NRGBA c);

// Copies the image into the framebuffer, centred: its top-left corner goes to
// (Rect.x0 + (Rect.Dx() - width) / 2, Rect.y0 + (Rect.Dy() - height) / 2), each halving
// rounded toward zero, so an image larger than the framebuffer is offset to the left / top.
// The copy replaces the pixels (alpha is ignored) and is clipped to Rect. The result is the
// same, byte for byte, as calling Set for every image pixel; this is the fast way, done row
// by row with lookup tables. An image that fails CheckImage draws nothing.
void DrawImage(const BGR565& fb, const Image& img);

}  // namespace halLCD
