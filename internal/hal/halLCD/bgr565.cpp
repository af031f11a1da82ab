/*
 * Converts colours and rendered RGBA images into the panel's 16-bit pixels, and reads those pixels
 * back. Pack squares each channel and packs it. Set and At go through offset, which drops any
 * point outside Rect or whose two bytes would leave Pix. DrawImage gets Pack's bytes by ORing one
 * entry from each of three compile-time tables, and it replaces Set's check on every pixel with
 * one clipped span per row.
 */
#include "internal/hal/halLCD/bgr565.hpp"

#include <algorithm>
#include <array>

namespace halLCD {

namespace {

// Keeps the top 8 bits of c squared: 255 gives 65025 >> 8 = 254, 128 gives 64 and 16 gives 1, so
// the result never exceeds 254.
constexpr unsigned squared(std::uint8_t c) {
  return (unsigned{c} * c) >> 8;
}

// Each channel's contribution to the packed word, squared and shifted into place.
using Table = std::array<std::uint16_t, 256>;
// Entry c is squared(c) cut to the channel's width by dropping Drop low bits, then moved Shift
// bits up. The three tables fill disjoint bits, so ORing one entry from each gives Pack's word.
template <unsigned Drop, unsigned Shift>
constexpr Table makeTable() {
  Table t{};
  for (unsigned c = 0; c < 256; ++c) {
    t[c] = static_cast<std::uint16_t>((squared(static_cast<std::uint8_t>(c)) >> Drop) << Shift);
  }
  return t;
}
constexpr Table kRed = makeTable<3, 11>();
constexpr Table kGreen = makeTable<2, 5>();
constexpr Table kBlue = makeTable<3, 0>();

}  // namespace

helpers::Error CheckImage(const Image& img) {
  if (img.width < 0 || img.height < 0 || img.width > kMaxImageSide || img.height > kMaxImageSide) {
    return helpers::Errorf("invalid image: size {}x{}", img.width, img.height);
  }
  if (img.width == 0 || img.height == 0) {
    return {};
  }
  // Dividing the stride avoids computing 4 * width. A negative stride always fails here, because
  // width is at least 1 by this point.
  if (img.stride / 4 < img.width) {
    return helpers::Errorf("invalid image: stride {} for width {}", img.stride, img.width);
  }
  if (img.rgba == nullptr) {
    return helpers::Error::New("invalid image: no pixels");
  }
  return {};
}

std::uint16_t Pack(NRGBA c) {
  return static_cast<std::uint16_t>((squared(c.R) >> 3) << 11 | (squared(c.G) >> 2) << 5 |
                                    squared(c.B) >> 3);
}

std::ptrdiff_t BGR565::offset(int x, int y) const {
  if (x < Rect.x0 || x >= Rect.x1 || y < Rect.y0 || y >= Rect.y1) {
    return -1;
  }
  // Coordinates are absolute, not relative to Rect.x0 and Rect.y0. The check below needs both off
  // and off + 1 inside Pix, so a Pix shorter than two bytes rejects every point.
  const std::int64_t off = std::int64_t{y} * Stride + 2 * std::int64_t{x};
  if (off < 0 || off > static_cast<std::int64_t>(Pix.size()) - 2) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(off);
}

void BGR565::Set(int x, int y, NRGBA c) const {
  const std::ptrdiff_t off = offset(x, y);
  if (off < 0) {
    return;
  }
  const std::uint16_t word = Pack(c);
  Pix[off] = static_cast<std::uint8_t>(word);
  Pix[off + 1] = static_cast<std::uint8_t>(word >> 8);
}

NRGBA BGR565::At(int x, int y) const {
  const std::ptrdiff_t off = offset(x, y);
  if (off < 0) {
    return {};
  }
  const unsigned word = unsigned{Pix[off]} | unsigned{Pix[off + 1]} << 8;
  return NRGBA{
      .R = static_cast<std::uint8_t>((word >> 8) & 0xF8),
      .G = static_cast<std::uint8_t>(((word >> 5) & 0x3F) << 2),
      .B = static_cast<std::uint8_t>((word & 0x1F) << 3),
      .A = 255,
  };
}

void DrawImage(const BGR565& fb, const Image& img) {
  if (img.width == 0 || img.height == 0 || CheckImage(img)) {
    return;
  }
  const Rectangle& r = fb.Rect;
  // 64-bit throughout: a hand-built Rect may span most of the int range.
  const std::int64_t ox = r.x0 + (std::int64_t{r.x1} - r.x0 - img.width) / 2;
  const std::int64_t oy = r.y0 + (std::int64_t{r.y1} - r.y0 - img.height) / 2;
  const std::int64_t xBegin = std::max<std::int64_t>(r.x0, ox);
  const std::int64_t xEnd = std::min<std::int64_t>(r.x1, ox + img.width);
  const std::int64_t yBegin = std::max<std::int64_t>(r.y0, oy);
  const std::int64_t yEnd = std::min<std::int64_t>(r.y1, oy + img.height);
  const std::int64_t size = static_cast<std::int64_t>(fb.Pix.size());
  const std::int64_t n = xEnd - xBegin;

  for (std::int64_t y = yBegin; y < yEnd && n > 0; ++y) {
    const std::int64_t rowOff = y * fb.Stride + 2 * xBegin;
    // The pixels i of this row whose two bytes lie in Pix (as Set checks them one by one).
    const std::int64_t lo = rowOff < 0 ? (1 - rowOff) / 2 : 0;
    const std::int64_t room = size - 2 - rowOff;
    const std::int64_t hi = std::min(n, room < 0 ? 0 : room / 2 + 1);
    if (lo >= hi) {
      continue;
    }
    const std::uint8_t* s = img.rgba + (y - oy) * img.stride + 4 * (xBegin - ox + lo);
    std::uint8_t* d = fb.Pix.data() + rowOff + 2 * lo;
    for (std::int64_t i = lo; i < hi; ++i, s += 4, d += 2) {
      const auto word = static_cast<std::uint16_t>(kRed[s[0]] | kGreen[s[1]] | kBlue[s[2]]);
      d[0] = static_cast<std::uint8_t>(word);
      d[1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
}

}  // namespace halLCD
