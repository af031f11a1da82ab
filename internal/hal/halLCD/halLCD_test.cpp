/*
 * Tests the LCD layer end to end: an RGBA image is drawn into a framebuffer device, encoded as
 * PNG, JPEG or BMP snapshots that land in a snapshot directory as the debug settings ask, and
 * failures are logged rather than returned; the backlight file is also covered. Each LCDTest
 * builds its LCD through make() over a temporary directory, a fake clock, an in-memory log sink
 * and a FakeConfig whose flags a test flips before calling UpdateLCD. snapshots() and contentOf()
 * read back what reached disk, and stb_image decodes encoder output to check round trips.
 */
#include "internal/hal/halLCD/halLCD.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memoryFramebuffer.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace halLCD {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Leading signature bytes that startsWith compares against returned buffers and snapshot files.
const Bytes kPNGMagic = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const Bytes kJPEGMagic = {0xFF, 0xD8};
const Bytes kBMPMagic = {'B', 'M'};

// The size check comes first so that std::equal never reads past the end of a shorter buffer.
bool startsWith(const Bytes& data, const Bytes& magic) {
  return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
}

// A solid image with rows padded to `stride` bytes.
struct SolidImage {
  Bytes bytes;
  Image img;
  // A stride of 0 means tight rows of 4*w bytes. Padding is filled with 0x5A, so an encoder that
  // reads padding as pixels produces a visible difference. For example, SolidImage(16, 8, c, 80)
  // has 64 pixel bytes and 16 padding bytes per row.
  SolidImage(int w, int h, NRGBA c, int stride = 0) {
    stride = stride ? stride : 4 * w;
    bytes.assign(static_cast<std::size_t>(stride) * h, 0x5A);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = bytes.data() + y * stride + 4 * x;
        p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = c.A;
      }
    }
    // img.rgba points into this object's own buffer, so a copy of a SolidImage would still point
    // at the original's bytes.
    img = Image{.width = w, .height = h, .stride = stride, .rgba = bytes.data()};
  }
};

// DebugSettings returns debug as it is at each call, so flags a test changes after make() still
// reach the next UpdateLCD.
class FakeConfig final : public configer {
 public:
  tpconfig::DebugConfig DebugSettings() const override { return debug; }
  tpconfig::DebugConfig debug;
};

// A framebuffer whose driver reports 32 bits per pixel: every open fails the real checks.
class Fb32 final : public FramebufferDevice {
 public:
  // Builds the info of a 240x320 screen with 960-byte lines at 32 bits per pixel and runs the same
  // CheckFixInfo and ViewOf checks the real device uses. ViewOf refuses the pixel depth, so every
  // Open counts itself and returns the wrapped error the test expects to see logged.
  helpers::Result<BGR565> Open() override {
    ++opens;
    fb_fix_screeninfo fix{};
    fix.type = FB_TYPE_PACKED_PIXELS;
    fix.visual = FB_VISUAL_TRUECOLOR;
    fix.line_length = 960;
    fb_var_screeninfo var{};
    var.xres = 240;
    var.yres = 320;
    var.bits_per_pixel = 32;
    if (auto err = CheckFixInfo(fix)) {
      return helpers::Fail(helpers::Wrap(err, kOpenFailed));
    }
    auto view = ViewOf(fix, var, mem);
    if (!view) {
      return helpers::Fail(helpers::Wrap(view.error(), kOpenFailed));
    }
    return view;
  }
  void Close() override {}

  int opens = 0;
  Bytes mem = Bytes(960 * 320);
};

class LCDTest : public ::testing::Test {
 protected:
  // A fixed umask of 022 makes the expected 0644 snapshot permissions independent of the runner's
  // own umask; TearDown puts the old mask back.
  void SetUp() override {
    fs::create_directory(snaps_);
    oldMask_ = ::umask(022);
  }
  void TearDown() override { ::umask(oldMask_); }

  // An empty snapshotDir falls back to the fixture's snapshot directory. The brightness file
  // always sits in the temporary directory, which is why the backlight test writes the same path.
  LCD make(std::unique_ptr<FramebufferDevice> device, std::string snapshotDir = "") {
    return LCD(logger_, config_,
               LCDOptions{.brightnessPath = (dir_ / "brightness").string(),
                          .device = std::move(device),
                          .clock = clock_,
                          .snapshotDir = snapshotDir.empty() ? snaps_.string() : snapshotDir});
  }
  std::set<std::string> snapshots() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(snaps_)) names.insert(e.path().filename());
    return names;
  }
  static Bytes contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // Member order matters: dir_ and snaps_ are built from tmp_, and logger_ from sink_ and clock_,
  // so each must follow what it uses.
  testsupport::TempDir tmp_{"halLCD"};
  const fs::path dir_{tmp_.Path()};
  const fs::path snaps_ = dir_ / "snapshots";
  mode_t oldMask_ = 0;
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger logger_{sink_.sink(), clock_};
  FakeConfig config_;
};

// The device writes into an empty regular file, which the update must fill to the full framebuffer
// size.
TEST_F(LCDTest, DrawsIntoAFileFramebufferEndToEnd) {
  const auto path = dir_ / "fb0";
  std::ofstream(path).close();
  LCD lcd = make(std::make_unique<DefaultFramebuffer>(path.string()));
  const SolidImage white(200, 300, {255, 255, 255, 255});
  EXPECT_EQ(lcd.UpdateLCD(&white.img, false), std::nullopt);

  const Bytes fb = contentOf(path);
  // 153600 bytes is 480 bytes per line times 320 lines, matching 16 bits per pixel on a
  // 240-pixel-wide screen.
  ASSERT_EQ(fb.size(), 153600u);
  // Reads the little-endian 16-bit pixel at (x, y). The 200x300 image lands centred at offset (20,
  // 10), since (240-200)/2 = 20 and (320-300)/2 = 10, and white encodes as 0xFFFF.
  auto word = [&](int x, int y) { return fb[y * 480 + 2 * x] | fb[y * 480 + 2 * x + 1] << 8; };
  EXPECT_EQ(word(20, 10), 0xFFFF);    // the image's top-left corner
  EXPECT_EQ(word(219, 309), 0xFFFF);  // its bottom-right corner
  for (auto [x, y] : {std::pair{19, 10}, {20, 9}, {220, 309}, {219, 310}}) {
    EXPECT_EQ(word(x, y), 0) << x << "," << y;
  }
  // All snapshot flags are off, so no file is written, and a successful draw logs nothing.
  EXPECT_TRUE(snapshots().empty());
  EXPECT_TRUE(sink_.Lines().empty());
  lcd.Close();
}

// The flag is set after make(), which shows the configuration is read at each update.
TEST_F(LCDTest, A32BitFramebufferIsRefusedAtEveryUpdateWhileSnapshotsGoOn) {
  auto dev = std::make_unique<Fb32>();
  Fb32& fb = *dev;
  LCD lcd = make(std::move(dev));
  config_.debug.SaveLcdToPNG = true;
  const SolidImage img(240, 320, {1, 2, 3, 255});
  for (int i = 1; i <= 2; ++i) {
    // Removing the PNG first proves that each iteration writes it again.
    fs::remove(snaps_ / "LCDImage.png");
    const auto png = lcd.UpdateLCD(&img.img, false);
    ASSERT_TRUE(png);
    EXPECT_TRUE(startsWith(*png, kPNGMagic));
    EXPECT_EQ(contentOf(snaps_ / "LCDImage.png"), *png);
    // The open count equals the iteration number, so the device is opened again at every update
    // and the failure is not remembered between updates.
    EXPECT_EQ(fb.opens, i);
  }
  const std::string line =
      "level=error msg=unable to open the framebuffer: non-16 bit frame buffer";
  EXPECT_EQ(sink_.Messages(), (std::vector<std::string>{line, line}));
}

// wantPNG asks for a returned buffer; a JPEG, when enabled, becomes the returned buffer. BMP alone
// writes a file but returns nothing.
TEST_F(LCDTest, EncodingsFilesAndTheResult) {
  const struct {
    bool wantPNG, png, jpg, bmp;
    const Bytes* result;  // the magic of the returned buffer; null: none
    std::set<std::string> files;
  } cases[] = {
      {false, false, false, false, nullptr, {}},
      {true, false, false, false, &kPNGMagic, {}},
      {false, true, false, false, &kPNGMagic, {"LCDImage.png"}},
      {true, false, true, false, &kJPEGMagic, {"LCDImage.jpg"}},  // the JPEG replaces the PNG
      {false, false, false, true, nullptr, {"LCDImage.bmp"}},
      {true, true, true, true, &kJPEGMagic, {"LCDImage.png", "LCDImage.jpg", "LCDImage.bmp"}},
  };
  LCD lcd = make(std::make_unique<testsupport::MemoryFramebuffer>(240, 320, 480));
  const SolidImage img(240, 320, {10, 200, 30, 255});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wantPNG << c.png << c.jpg << c.bmp);
    // Clears the directory so the set comparison sees only the current case's files.
    for (const auto& f : snapshots()) fs::remove(snaps_ / f);
    config_.debug.SaveLcdToPNG = c.png;
    config_.debug.SaveLcdToJPG = c.jpg;
    config_.debug.SaveLcdToBMP = c.bmp;
    const auto result = lcd.UpdateLCD(&img.img, c.wantPNG);
    ASSERT_EQ(result.has_value(), c.result != nullptr);
    if (result) {
      EXPECT_TRUE(startsWith(*result, *c.result));
    }
    EXPECT_EQ(snapshots(), c.files);
    for (const auto& f : c.files) {
      const Bytes data = contentOf(snaps_ / f);
      const Bytes& magic = f.ends_with(".png")   ? kPNGMagic
                           : f.ends_with(".jpg") ? kJPEGMagic
                                                 : kBMPMagic;
      EXPECT_TRUE(startsWith(data, magic)) << f;
      // 0644 here relies on the umask that SetUp fixed.
      EXPECT_EQ(fs::status(snaps_ / f).permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                    fs::perms::others_read)
          << f;
    }
  }
  EXPECT_TRUE(sink_.Lines().empty());
}

// 1704190830 s is 10:20:30 UTC into its day; the +2 h zone makes that 12:20:30, and 456 ms appears
// as ".45", two digits with the rest dropped.
TEST_F(LCDTest, SnapshotNameWithTheLocalTime) {
  const helpers::Zone oldZone = helpers::LocalZone();
  helpers::SetLocalZone(helpers::Zone::Fixed("X", std::chrono::hours(2)));
  clock_.SetWall(helpers::Time{std::chrono::seconds{1704190830} + std::chrono::milliseconds{456}});
  config_.debug.SaveLcdToBMP = true;
  config_.debug.SaveLcdWithTime = true;
  LCD lcd = make(std::make_unique<testsupport::MemoryFramebuffer>(240, 320, 480));
  const SolidImage img(2, 2, {1, 1, 1, 1});
  lcd.UpdateLCD(&img.img, false);
  // The zone is restored right after the update so that later tests run in the original zone.
  helpers::SetLocalZone(oldZone);
  EXPECT_EQ(snapshots(), std::set<std::string>{"LCDImage 12-20-30.45.bmp"});
}

// Each case builds a fresh LCD after clearing the sink and expects exactly one log line. The 0x0
// image passes the input checks but fails in the PNG encoder. A missing snapshot directory loses
// only the file: the encoded buffer is still returned.
TEST_F(LCDTest, FailuresAreLoggedNotReturned) {
  const SolidImage ok(4, 4, {1, 2, 3, 4});
  const Image empty{};
  const Image negative{.width = -1, .height = 1, .stride = 4, .rgba = ok.bytes.data()};
  const std::string missing = (dir_ / "missing").string();
  const struct {
    const Image* img;
    std::string dir;
    bool resultWanted;
    std::string log;
  } cases[] = {
      {nullptr, "", false, "level=error msg=UpdateLCD() called with a nil image"},
      {&negative, "", false,
       "level=error msg=UpdateLCD() called with an unusable image: invalid image: size -1x1"},
      {&empty, "", false,
       "level=error msg=Could not convert LCD image to png: png: invalid image size 0x0"},
      {&ok.img, missing, true,
       "level=error msg=Could not create file: open " + missing +
           "/LCDImage.png: no such file or directory"},
  };
  config_.debug.SaveLcdToPNG = true;
  for (const auto& c : cases) {
    sink_.Clear();
    LCD lcd = make(std::make_unique<testsupport::MemoryFramebuffer>(240, 320, 480), c.dir);
    EXPECT_EQ(lcd.UpdateLCD(c.img, true).has_value(), c.resultWanted);
    EXPECT_EQ(sink_.Messages(), std::vector<std::string>{c.log});
  }
}

// The encoders on a padded image: PNG and BMP give back the exact pixels, JPEG the colour
// without alpha.
TEST(EncodeTest, RoundTrips) {
  // A fixed seed keeps the bytes reproducible. With a width of 7 and a stride of 40, each row has
  // 28 pixel bytes and 12 random padding bytes, which tight leaves out.
  std::mt19937 rng(3);
  Bytes bytes(40 * 5);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  const Image img{.width = 7, .height = 5, .stride = 40, .rgba = bytes.data()};
  Bytes tight;
  for (int y = 0; y < 5; ++y) tight.insert(tight.end(), &bytes[y * 40], &bytes[y * 40 + 28]);

  // want forces the number of output channels, while comp receives the file's own channel count.
  auto decode = [](const Encoded& data, int& w, int& h, int& comp, int want) {
    stbi_uc* px =
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &comp, want);
    Bytes out;
    if (px != nullptr) {
      out.assign(px, px + w * h * want);
      stbi_image_free(px);
    }
    return out;
  };
  int w = 0, h = 0, comp = 0;
  // PNG and BMP are lossless and keep alpha, so the decoded pixels must equal tight exactly, with
  // 4 channels.
  for (auto* encode : {&EncodePNG, &EncodeBMP}) {
    auto data = encode(img);
    ASSERT_TRUE(data) << data.error().Message();
    EXPECT_EQ(decode(*data, w, h, comp, 4), tight);
    EXPECT_EQ(comp, 4);
  }

  // Alpha 0 and 16 padding bytes per row. JPEG keeps only the colour, and a tolerance of 3 allows
  // for lossy coding of a flat image.
  const SolidImage solid(16, 8, {200, 100, 50, 0}, 80);
  auto jpg = EncodeJPEG(solid.img, kJPEGQuality);
  ASSERT_TRUE(jpg) << jpg.error().Message();
  const Bytes px = decode(*jpg, w, h, comp, 3);
  EXPECT_EQ(std::tuple(w, h, comp), std::tuple(16, 8, 3));
  ASSERT_EQ(px.size(), 16u * 8 * 3);
  for (std::size_t i = 0; i < px.size(); i += 3) {
    EXPECT_NEAR(px[i], 200, 3);
    EXPECT_NEAR(px[i + 1], 100, 3);
    EXPECT_NEAR(px[i + 2], 50, 3);
  }
}

// SetBrightness replaces the old "255\n" with the bare decimal value and no newline.
TEST_F(LCDTest, BacklightWritesTheLevelIntoTheExistingAttribute) {
  const auto path = dir_ / "brightness";
  std::ofstream(path) << "255\n";
  const BrightnessController bc{path.string()};
  EXPECT_FALSE(bc.SetBrightness(128));
  EXPECT_EQ(contentOf(path), (Bytes{'1', '2', '8'}));
  LCD lcd = make(std::make_unique<testsupport::MemoryFramebuffer>(240, 320, 480));
  EXPECT_FALSE(lcd.SetBrightness(0));
  EXPECT_EQ(contentOf(path), (Bytes{'0'}));

  // Once the file is gone, both writers fail with the same message and do not create the file.
  fs::remove(path);
  const std::string p = path.string();
  EXPECT_EQ(bc.SetBrightness(128).Message(), "set lcd brightness: error creating \"" + p +
                                                 "\": open " + p + ": no such file or directory");
  EXPECT_EQ(lcd.SetBrightness(1).Message(), bc.SetBrightness(128).Message());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace halLCD
