/*
 * Checks the framebuffer view and the image copy against hand-worked bytes and against each other.
 * Set and At are tried with fixed colours and with points outside Rect or outside memory.
 * DrawImage is checked for centring and clipping on a 240x320 view whose untouched bytes are
 * marked 0xAB, and is compared byte for byte with Set over random images, strides and Rects.
 * CheckImage is given each kind of refusal.
 */
#include "internal/hal/halLCD/bgr565.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "internal/hal/halLCD/framebuffer.hpp"
#include "internal/testsupport/memoryFramebuffer.hpp"

namespace halLCD {
namespace {

// An image of random colours (alpha too), rows `stride` bytes apart with random padding.
struct TestImage {
  // Holds stride * h random bytes, including alpha and the row padding past 4 * w.
  std::vector<std::uint8_t> bytes;
  Image img;

  TestImage(int w, int h, int stride, std::mt19937& rng) {
    bytes.resize(static_cast<std::size_t>(stride) * h);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    img = Image{.width = w, .height = h, .stride = stride, .rgba = bytes.data()};
  }
  NRGBA at(int x, int y) const {
    const std::uint8_t* p = img.rgba + y * img.stride + 4 * x;
    return {p[0], p[1], p[2], p[3]};
  }
};

// Worked case: grey 128 squares to 64, which packs as red 8, green 16, blue 8, the word 0x4208,
// stored 0x08 then 0x42, and is read back as 64, 64, 64. White squares to 254, which packs to all
// ones and widens to 248, 252, 248.
TEST(BGR565Test, SetStoresSquaredChannelsLowByteFirst) {
  const struct {
    NRGBA c;
    std::uint8_t lo, hi;
    NRGBA back;  // At after Set: the square law is not undone
  } cases[] = {
      {{255, 255, 255, 255}, 0xFF, 0xFF, {248, 252, 248, 255}},
      {{255, 255, 255, 0}, 0xFF, 0xFF, {248, 252, 248, 255}},  // alpha ignored
      {{255, 0, 0, 255}, 0x00, 0xF8, {248, 0, 0, 255}},
      {{0, 255, 0, 255}, 0xE0, 0x07, {0, 252, 0, 255}},
      {{0, 0, 255, 255}, 0x1F, 0x00, {0, 0, 248, 255}},
      {{128, 128, 128, 255}, 0x08, 0x42, {64, 64, 64, 255}},
      {{16, 16, 16, 255}, 0x00, 0x00, {0, 0, 0, 255}},  // 16 squares to 1, lost in packing
      {{0, 0, 0, 0}, 0x00, 0x00, {0, 0, 0, 255}},
  };
  testsupport::MemoryFramebuffer mem(4, 3, 10);
  const BGR565 fb = mem.View();
  for (const auto& c : cases) {
    fb.Set(1, 2, c.c);
    // Byte 2 * 10 + 2 is pixel (1, 2) at 10 bytes a line.
    EXPECT_EQ(mem.Bytes()[2 * 10 + 2], c.lo);
    EXPECT_EQ(mem.Bytes()[2 * 10 + 3], c.hi);
    const NRGBA back = fb.At(1, 2);
    EXPECT_EQ(back, c.back) << int(back.R) << "," << int(back.G) << "," << int(back.B);
  }
}

TEST(BGR565Test, PointsOutsideRectOrMemoryAreIgnored) {
  std::vector<std::uint8_t> pix(10 * 5, 0xAB);
  // Rect at an offset, and one line more than the memory holds.
  const BGR565 fb{.Pix = pix, .Stride = 10, .Rect = {1, 2, 4, 6}};
  const NRGBA white{255, 255, 255, 255};
  // The points are left of x0, at x1, above y0, at y1, negative, and finally inside Rect but past
  // the memory: (2, 5) is at byte 5 * 10 + 4 = 54 of 50.
  for (auto [x, y] : {std::pair{0, 2}, {4, 2}, {1, 1}, {1, 6}, {-1, -1}, {2, 5}}) {
    fb.Set(x, y, white);
    EXPECT_EQ(fb.At(x, y), NRGBA{}) << x << "," << y;
  }
  EXPECT_EQ(pix, std::vector<std::uint8_t>(10 * 5, 0xAB));
  fb.Set(1, 2, white);  // absolute coordinates: byte 2 * 10 + 2
  EXPECT_EQ(pix[22], 0xFF);
  EXPECT_EQ(pix[23], 0xFF);
}

TEST(BGR565Test, DrawImageCentresAndClips) {
  // The corners follow the halving rule: 200x300 lands at (240 - 200) / 2 = 20 and (320 - 300) / 2
  // = 10, 1x1 at 119 and 159, and 480x10 at -120 and 155.
  const struct {
    int w, h;
    int ox, oy;  // where the image's top-left corner lands
  } cases[] = {
      {240, 320, 0, 0},   {200, 300, 20, 10},   {241, 320, 0, 0},  // last column clipped
      {242, 322, -1, -1},                                          // first row and column too
      {1, 1, 119, 159},   {480, 10, -120, 155},
  };
  std::mt19937 rng(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    // A line of 512 bytes holds 256 pixels, so columns 240 to 255 are padding that must stay 0xAB.
    testsupport::MemoryFramebuffer mem(240, 320, 512);
    std::fill(mem.Bytes().begin(), mem.Bytes().end(), 0xAB);
    const TestImage t(c.w, c.h, 4 * c.w, rng);
    DrawImage(mem.View(), t.img);
    int written = 0;
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 256; ++x) {  // the line's padding after x = 240 included
        const std::uint8_t* p = mem.Bytes().data() + y * 512 + 2 * x;
        const int sx = x - c.ox, sy = y - c.oy;
        if (x < 240 && sx >= 0 && sx < c.w && sy >= 0 && sy < c.h) {
          const std::uint16_t want = Pack(t.at(sx, sy));
          ASSERT_EQ(p[0] | p[1] << 8, want) << x << "," << y;
          ++written;
        } else {
          ASSERT_TRUE(p[0] == 0xAB && p[1] == 0xAB) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(written, std::min(c.w, 240) * std::min(c.h, 320));
  }
}

// The fast path must give exactly the bytes of Set called for every image pixel.
TEST(BGR565Test, DrawImageEqualsSetOnRandomImages) {
  // The cases cover no framebuffer padding (480-byte lines), padded image rows, images larger than
  // Rect, and a 16x9 Rect at (3, 2) that takes a 17-wide image at x 3 because -1 / 2 is 0. They
  // also cover 100 lines of memory under a 320-line Rect, and a Rect from -10 whose rows -10 to -1
  // lie wholly before Pix while row 0 starts 20 bytes before it.
  const struct {
    int w, h, imgStride;
    int fbStride;
    Rectangle rect;
    int lines;  // lines of memory (fewer than the Rect needs: the rest must stay untouched)
  } cases[] = {
      {240, 320, 960, 480, {0, 0, 240, 320}, 320},
      {240, 320, 960, 512, {0, 0, 240, 320}, 320},
      {200, 300, 1000, 512, {0, 0, 240, 320}, 320},
      {241, 321, 964, 512, {0, 0, 240, 320}, 320},
      {300, 7, 1204, 512, {0, 0, 240, 320}, 320},
      {17, 5, 68, 40, {3, 2, 19, 11}, 11},          // Rect away from the origin
      {240, 320, 960, 480, {0, 0, 240, 320}, 100},  // memory too short for Rect
      {50, 50, 200, 100, {-10, -10, 40, 40}, 40},   // negative coordinates
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.fbStride);
    const TestImage t(c.w, c.h, c.imgStride, rng);
    std::vector<std::uint8_t> fast(static_cast<std::size_t>(c.fbStride) * c.lines);
    // Both copies start with the same random bytes, so any byte written by only one path makes
    // them differ.
    for (auto& b : fast) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> slow = fast;

    DrawImage(BGR565{.Pix = fast, .Stride = c.fbStride, .Rect = c.rect}, t.img);
    const BGR565 ref{.Pix = slow, .Stride = c.fbStride, .Rect = c.rect};
    const int ox = c.rect.x0 + (c.rect.Dx() - c.w) / 2;
    const int oy = c.rect.y0 + (c.rect.Dy() - c.h) / 2;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) ref.Set(ox + x, oy + y, t.at(x, y));
    }
    EXPECT_EQ(fast, slow);
  }
}

TEST(BGR565Test, UnusableImagesAreRefusedAndNotDrawn) {
  const std::uint8_t px[4] = {255, 255, 255, 255};
  // Stride 7 fails for width 2 because 7 / 4 is 1. The empty image passes without pixels because
  // only its size is checked.
  const struct {
    Image img;
    const char* err;  // "" for a usable image
  } cases[] = {
      {{0, 0, 0, nullptr}, ""},
      {{1, 1, 4, px}, ""},
      {{-1, 1, 4, px}, "invalid image: size -1x1"},
      {{1, kMaxImageSide + 1, 4, px}, "invalid image: size 1x16385"},
      {{2, 1, 7, px}, "invalid image: stride 7 for width 2"},
      {{1, 1, -4, px}, "invalid image: stride -4 for width 1"},
      {{1, 1, 4, nullptr}, "invalid image: no pixels"},
  };
  for (const auto& c : cases) {
    const helpers::Error err = CheckImage(c.img);
    EXPECT_EQ(err ? err.Message() : "", c.err);
    // Only refused images are drawn, and the 32 bytes must stay all zero.
    if (err) {
      testsupport::MemoryFramebuffer mem(4, 4, 8);
      DrawImage(mem.View(), c.img);
      EXPECT_EQ(mem.Bytes(), std::vector<std::uint8_t>(32, 0));
    }
  }
}

}  // namespace
}  // namespace halLCD
