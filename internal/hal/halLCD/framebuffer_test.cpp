/*
 * Tests the framebuffer layer against the board panel's screen information and against real files
 * in a temporary directory. The screen-information cases check each rejection text and which check
 * wins when several fail. The file cases cover fbdev open errors, a regular file's sizing, mapping
 * and write-through, and DefaultFramebuffer choosing again after a failed open.
 */
#include "internal/hal/halLCD/framebuffer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "internal/testsupport/testsupport.hpp"

namespace halLCD {
namespace {

namespace fs = std::filesystem;

// The screen information of the board's panel: 240x320, 16 bpp, 5-6-5.
fb_fix_screeninfo panelFix() {
  fb_fix_screeninfo fix{};
  fix.type = FB_TYPE_PACKED_PIXELS;
  fix.visual = FB_VISUAL_TRUECOLOR;
  fix.line_length = 480;
  fix.smem_len = 480 * 640;  // room for panning by one screen
  return fix;
}
fb_var_screeninfo panelVar() {
  fb_var_screeninfo var{};
  var.xres = 240;
  var.yres = 320;
  var.bits_per_pixel = 16;
  var.red = {11, 5, 0};
  var.green = {5, 6, 0};
  var.blue = {0, 5, 0};
  return var;
}

// Each case breaks a valid baseline, and cases changing two fields show which check comes first.
// The last four exceed the 480 * 640 bytes: yoffset 321 puts the last row's end at 640 * 480 + 480
// = 307680; a 478-byte line is shorter than 2 * 240; the huge xoffset and the 1 << 31 line length
// pass INT_MAX.
TEST(ScreenInfoTest, ChecksInOrderWithTheirOwnTexts) {
  std::vector<std::uint8_t> mem(480 * 640);
  const struct {
    std::function<void(fb_fix_screeninfo&, fb_var_screeninfo&)> change;
    const char* err;
  } cases[] = {
      {[](auto& f, auto&) { f.type = FB_TYPE_PLANES; }, "fixInfo.Type != fbTypePackedPixels"},
      {[](auto& f, auto&) { f.visual = FB_VISUAL_PSEUDOCOLOR; },
       "fixInfo.Visual != fbVisualTrueColor"},
      {[](auto& f, auto& v) { f.visual = 9, v.bits_per_pixel = 32; },  // the fixed info first
       "fixInfo.Visual != fbVisualTrueColor"},
      {[](auto&, auto& v) { v.bits_per_pixel = 32, v.blue.length = 8; }, "non-16 bit frame buffer"},
      {[](auto&, auto& v) { v.blue.length = 6, v.red.offset = 0; }, "varInfo.Blue.Length != 5"},
      {[](auto&, auto& v) { v.blue.offset = 11, v.red.offset = 0; }, "varInfo.Blue.Offset != 0"},
      {[](auto&, auto& v) { v.green.length = 5; }, "varInfo.Green.Length != 6"},
      {[](auto&, auto& v) { v.green.offset = 6; }, "varInfo.Green.Offset != 5"},
      {[](auto&, auto& v) { v.red.length = 4; }, "varInfo.Red.Length != 5"},
      {[](auto&, auto& v) { v.red.offset = 10; }, "varInfo.Red.Offset != 11"},
      {[](auto&, auto& v) { v.transp.length = 1; }, "varInfo.Transp.Length != 0"},
      {[](auto&, auto& v) { v.yoffset = 321; }, "visible area outside the framebuffer memory"},
      {[](auto& f, auto&) { f.line_length = 478; }, "visible area outside the framebuffer memory"},
      {[](auto&, auto& v) { v.xoffset = 0xFFFFFFF0; },
       "visible area outside the framebuffer memory"},
      {[](auto& f, auto&) { f.line_length = 1u << 31; },
       "visible area outside the framebuffer memory"},
  };
  for (const auto& c : cases) {
    auto fix = panelFix();
    auto var = panelVar();
    c.change(fix, var);
    // The same order as FbdevDevice::Open: ViewOf runs only when the fixed information passed.
    helpers::Error err = CheckFixInfo(fix);
    if (!err) {
      auto view = ViewOf(fix, var, mem);
      ASSERT_FALSE(view) << c.err;
      err = view.error();
    }
    EXPECT_EQ(err.Message(), c.err);
  }
}

// Pix still covers the whole buffer; only Rect moves by the 320-row offset.
TEST(ScreenInfoTest, ViewCoversTheVisibleArea) {
  std::vector<std::uint8_t> mem(480 * 640);
  auto var = panelVar();
  var.yoffset = 320;  // panned to the second screen
  auto view = ViewOf(panelFix(), var, mem);
  ASSERT_TRUE(view) << view.error().Message();
  EXPECT_EQ(view->Stride, 480);
  EXPECT_EQ(view->Rect, (Rectangle{0, 320, 240, 640}));
  EXPECT_EQ(view->Pix.data(), mem.data());
  EXPECT_EQ(view->Pix.size(), mem.size());
}

class FramebufferFileTest : public ::testing::Test {
 protected:
  // Writes size copies of fill, replacing any earlier file; size 0 gives an empty file.
  std::string put(const std::string& name, std::size_t size, char fill) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }
  static std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempDir tmp_{"halLCD-fb"};
  const fs::path dir_{tmp_.Path()};
};

// FbdevDevice is used directly, so there is no file detection: a missing path and a directory fail
// at open (a directory cannot be opened read-write), while a regular file opens and fails at the
// first ioctl.
TEST_F(FramebufferFileTest, FbdevErrors) {
  const std::string missing = (dir_ / "fb0").string();
  const std::string plain = put("plain", 16, 'x');
  const struct {
    std::string path;
    std::string err;
  } cases[] = {
      {missing, "unable to open the framebuffer: open " + missing + ": no such file or directory"},
      {plain, "unable to open the framebuffer: SYS_IOCTL: inappropriate ioctl for device"},
      {dir_.string(), "unable to open the framebuffer: open " + dir_.string() + ": is a directory"},
  };
  for (const auto& c : cases) {
    FbdevDevice dev(c.path);
    auto view = dev.Open();
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error().Message(), c.err);
  }
}

// Smaller files grow to one frame (240 * 320 * 2 = 153600 bytes); an exact or larger file keeps
// its size.
TEST_F(FramebufferFileTest, RegularFileIsA240x320Framebuffer) {
  const struct {
    std::size_t size;
    std::size_t after;  // the file's size once opened
  } cases[] = {{0, 153600}, {1000, 153600}, {153600, 153600}, {200000, 200000}};
  for (const auto& c : cases) {
    const std::string path = put("fb0", c.size, '\x11');
    {
      // Scoped so the device is gone before the file is read back.
      DefaultFramebuffer dev(path);
      auto view = dev.Open();
      ASSERT_TRUE(view) << view.error().Message();
      EXPECT_EQ(view->Stride, 480);
      EXPECT_EQ(view->Rect, (Rectangle{0, 0, 240, 320}));
      ASSERT_EQ(view->Pix.size(), 153600u);
      EXPECT_EQ(dev.Open()->Pix.data(), view->Pix.data());  // opened once
      // The frame's last pixel, at byte 319 * 480 + 239 * 2 = 153598, checked after the mapping is
      // released.
      view->Set(239, 319, {255, 0, 0, 255});
      dev.Close();
    }
    const std::string content = contentOf(path);
    ASSERT_EQ(content.size(), c.after);
    EXPECT_EQ(content.substr(153598, 2), std::string("\x00\xF8", 2));
    EXPECT_EQ(content[0], c.size > 0 ? '\x11' : '\0');  // kept, or zero-extended
    fs::remove(path);
  }
}

// The missing path is not a regular file, so the first attempt goes to FbdevDevice and fails; the
// file created afterwards is taken as a FileFramebuffer on the next attempt and grown to a frame.
TEST_F(FramebufferFileTest, DefaultChoosesAgainUntilAnOpenSucceeds) {
  const std::string path = (dir_ / "fb0").string();
  DefaultFramebuffer dev(path);
  auto view = dev.Open();
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().Message(),
            "unable to open the framebuffer: open " + path + ": no such file or directory");
  put("fb0", 0, 0);
  view = dev.Open();
  ASSERT_TRUE(view) << view.error().Message();
  EXPECT_EQ(fs::file_size(path), 153600u);
}

}  // namespace
}  // namespace halLCD
