// Rotation, flips, resizing and promotions: against per-pixel references, round trips and flat colours.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "Peer.h"
#include "imaging/Operations.h"
#include "imaging/ops/Parallel.h"
#include "imaging/ops/pgeometry.h"
#include "imaging/ops/pops.h"

using namespace testpeer;
using imaging::Raster;

namespace {

constexpr int kDepths[] = {1, 4, 8, 16, 24};

// The whole packed DIB, byte for byte (header, table, pixels and row padding).
::testing::AssertionResult SameBlock(const Raster& a, const Raster& b) {
  if (a.dibSize() != b.dibSize()) return ::testing::AssertionFailure() << "block sizes differ";
  if (std::memcmp(a.dib(), b.dib(), a.dibSize()) != 0) return ::testing::AssertionFailure() << "blocks differ";
  return ::testing::AssertionSuccess();
}

// Reference geometry on RGB: the destination pixel (x, y) takes source pixel at(x, y).
Rgb Remap(const Rgb& src, int w, int h, const std::function<std::pair<int, int>(int, int)>& at) {
  Rgb out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto [sx, sy] = at(x, y);
      std::memcpy(&out.pixels[(size_t(y) * w + x) * 3], &src.pixels[(size_t(sy) * src.width + sx) * 3], 3);
    }
  return out;
}

Raster Apply(const Raster& src, const std::function<int(const Raster&, Raster*)>& op) {
  Raster out;
  EXPECT_EQ(op(src, &out), 0);
  return out;
}

int R90(const Raster& s, Raster* d) { return imaging::Rotate(s, 90, d); }
int R180(const Raster& s, Raster* d) { return imaging::Rotate(s, 180, d); }
int R270(const Raster& s, Raster* d) { return imaging::Rotate(s, 270, d); }

struct Size {
  int w, h;
};
// Odd widths at every packing, a single pixel, a column, and sizes that cross the 64-pixel tiles.
constexpr Size kSizes[] = {{1, 1}, {37, 23}, {1, 9}, {130, 67}, {8, 3}};

TEST(Geometry, EachOperationMovesEveryPixelWhereItBelongs) {
  for (int bits : kDepths)
    for (Size sz : kSizes) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << sz.w << " x " << sz.h);
      const Raster src = MakeImage(sz.w, sz.h, bits, unsigned(bits + sz.w));
      const Rgb s = ToRgb(src);
      const int w = sz.w, h = sz.h;
      EXPECT_TRUE(SameRgb(ToRgb(Apply(src, R90)), Remap(s, h, w, [&](int x, int y) { return std::pair(y, h - 1 - x); })));
      EXPECT_TRUE(SameRgb(ToRgb(Apply(src, R180)),
                          Remap(s, w, h, [&](int x, int y) { return std::pair(w - 1 - x, h - 1 - y); })));
      EXPECT_TRUE(SameRgb(ToRgb(Apply(src, R270)), Remap(s, h, w, [&](int x, int y) { return std::pair(w - 1 - y, x); })));
      EXPECT_TRUE(SameRgb(ToRgb(Apply(src, imaging::FlipHorizontal)),
                          Remap(s, w, h, [&](int x, int y) { return std::pair(w - 1 - x, y); })));
      EXPECT_TRUE(SameRgb(ToRgb(Apply(src, imaging::FlipVertical)),
                          Remap(s, w, h, [&](int x, int y) { return std::pair(x, h - 1 - y); })));
    }
}

TEST(Geometry, RoundTripsGiveTheOriginalBlock) {
  for (int bits : kDepths)
    for (Size sz : kSizes) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << sz.w << " x " << sz.h);
      Raster src = MakeImage(sz.w, sz.h, bits, 7);
      src.header()->xPelsPerMeter = 2835, src.header()->yPelsPerMeter = 1000;
      Raster r = Apply(src, R90);
      EXPECT_EQ(r.width(), sz.h);
      EXPECT_EQ(r.height(), sz.w);
      EXPECT_EQ(r.header()->xPelsPerMeter, 1000);
      for (int i = 0; i < 3; ++i) r = Apply(r, R90);
      EXPECT_TRUE(SameBlock(r, src)) << "four quarter turns";
      EXPECT_TRUE(SameBlock(Apply(Apply(src, R90), R270), src)) << "90 then 270";
      EXPECT_TRUE(SameBlock(Apply(Apply(src, R180), R180), src)) << "180 twice";
      EXPECT_TRUE(SameBlock(Apply(Apply(src, imaging::FlipHorizontal), imaging::FlipHorizontal), src)) << "flip h";
      EXPECT_TRUE(SameBlock(Apply(Apply(src, imaging::FlipVertical), imaging::FlipVertical), src)) << "flip v";
    }
}

TEST(Geometry, LargeImagesSplitAcrossCoresGiveTheSameResult) {
  for (int bits : {1, 8, 24}) {
    SCOPED_TRACE(bits);
    const Raster src = MakeImage(1531, 1297, bits, 3);
    auto shrink = [](const Raster& s, Raster* d) { return imaging::ResizeNearest(s, 700, 1900, d); };
    auto smooth = [](const Raster& s, Raster* d) { return imaging::ResizeSmooth(s, 2100, 600, d); };
    imaging::SetOperationThreads(1);
    const Raster one = Apply(src, R90), oneFlip = Apply(src, imaging::FlipHorizontal), oneNearest = Apply(src, shrink);
    const Raster oneSmooth = bits == 24 ? Apply(src, smooth) : Raster();
    imaging::SetOperationThreads(8);
    EXPECT_TRUE(SameBlock(Apply(src, R90), one));
    EXPECT_TRUE(SameBlock(Apply(src, imaging::FlipHorizontal), oneFlip));
    EXPECT_TRUE(SameBlock(Apply(src, shrink), oneNearest));
    if (bits == 24) {
      EXPECT_TRUE(SameBlock(Apply(src, smooth), oneSmooth));
    }
    imaging::SetOperationThreads(0);
    const int w = src.width(), h = src.height();
    EXPECT_TRUE(SameRgb(ToRgb(one), Remap(ToRgb(src), h, w, [&](int x, int y) { return std::pair(y, h - 1 - x); })));
  }
}

TEST(Geometry, InPlaceFlipsEqualTheFlipsAside) {
  // Byte for byte the block the operation builds aside, at every depth: odd widths at 1 and 4 bits
  // (padding bits move to the front of a reversed row), rows with padding bytes (whose bytes stay as
  // they were), one row, one column, an odd height's middle row, and a picture split across cores.
  constexpr Size sizes[] = {{1, 1}, {37, 23}, {1, 9}, {9, 1}, {130, 67}, {13, 2}, {1531, 1297}};
  using Aside = int (*)(const Raster&, Raster*);
  const std::tuple<const char*, Aside, bool, bool> ops[] = {
      {"flip horizontal", imaging::FlipHorizontal, true, false},
      {"flip vertical", imaging::FlipVertical, false, true},
      {"rotate 180", R180, true, true},
  };
  for (int bits : kDepths)
    for (Size sz : sizes)
      for (const auto& [name, aside, reverse, upsideDown] : ops) {
        SCOPED_TRACE(::testing::Message() << name << ", " << bits << " bits, " << sz.w << " x " << sz.h);
        const Raster src = MakeImage(sz.w, sz.h, bits, unsigned(bits * 3 + sz.h));
        const Raster want = Apply(src, aside);
        Raster image;
        ASSERT_EQ(src.Clone(&image), 0);
        // Padding bytes past each row's pixels keep what they hold.
        const size_t rowBytes = size_t((sz.w * bits + 7) / 8);
        for (int y = 0; y < sz.h; ++y) std::memset(image.row(y) + rowBytes, 0xA5, image.stride() - rowBytes);
        ASSERT_EQ(imaging::FlipInPlace(image, reverse, upsideDown), 0);
        for (int y = 0; y < sz.h; ++y) {
          ASSERT_EQ(std::memcmp(image.row(y), want.row(y), rowBytes), 0) << "row " << y;
          for (size_t i = rowBytes; i < image.stride(); ++i) ASSERT_EQ(image.row(y)[i], 0xA5) << "row " << y;
        }
        EXPECT_EQ(std::memcmp(image.dib(), want.dib(), want.pixelOffset()), 0) << "header or table changed";
      }
}

TEST(Geometry, InPlaceEntriesChangeTheCallersBlock) {
  // An image opened by reference: the flip lands in the caller's block, as the aside flip would give.
  Raster src = MakeImage(37, 11, 4, 9);
  Raster block;
  ASSERT_EQ(src.Clone(&block), 0);
  const Raster want = Apply(src, R180);
  auto* dib = const_cast<uint8_t*>(block.dib());
  const imaging::Handle h = imaging::LoadFromPackedDibRef(dib, block.dibSize());
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::RotateImage180InPlace(h), 0);
  EXPECT_TRUE(imaging::RasterOf(h)->borrowed());
  EXPECT_EQ(imaging::RasterOf(h)->dib(), dib);
  EXPECT_TRUE(SameBlock(block, want));
  EXPECT_EQ(imaging::FlipImageHorizontalInPlace(h), 0);
  EXPECT_EQ(imaging::FlipImageVerticalInPlace(h), 0);
  EXPECT_TRUE(SameBlock(block, src)) << "two flips undo the half turn";
  imaging::CloseImage(h);
  EXPECT_EQ(imaging::FlipImageVerticalInPlace(h), imaging::kErrHandle);
}

TEST(Geometry, HandleEntriesReplaceOnlyOnSuccess) {
  const imaging::Handle h = imaging::AdoptRaster(MakeImage(20, 10, 8));
  ASSERT_GT(h, 0);
  const Rgb before = ToRgb(*imaging::RasterOf(h));
  EXPECT_LT(imaging::RotateImage(h, 45), 0);
  EXPECT_LT(imaging::ResizeTrueColorImage(h, 40, 20), 0);
  EXPECT_EQ(imaging::ResizeTrueColorImage(h, 40, 20), imaging::kErrPaletteImage);
  EXPECT_LT(imaging::ResizePaletteImage(h, 0, 5), 0);
  EXPECT_TRUE(SameRgb(ToRgb(*imaging::RasterOf(h)), before));
  EXPECT_EQ(imaging::RotateImage(h, 270), 0);
  EXPECT_EQ(imaging::RasterOf(h)->width(), 10);
  EXPECT_EQ(imaging::FlipImageVertical(h), 0);
  EXPECT_EQ(imaging::FlipImageHorizontal(h), 0);
  EXPECT_EQ(imaging::RotateImage(h, 90), 0);
  EXPECT_TRUE(SameRgb(ToRgb(*imaging::RasterOf(h)), Remap(before, 20, 10, [](int x, int y) {
                        return std::pair(19 - x, 9 - y);
                      }))) << "270, two flips and 90 make a half turn";
  imaging::CloseAndFreeImage(h);
  EXPECT_EQ(imaging::RotateImage(h, 90), imaging::kErrHandle);
  EXPECT_EQ(imaging::PromoteTo24Bit(-5), imaging::kErrHandle);
}

// --- Resizing ------------------------------------------------------------------------------------

// A flat image of one colour at a depth (palette depths use entry 1).
Raster Flat(int w, int h, int bits, uint8_t r, uint8_t g, uint8_t b) {
  Raster img;
  EXPECT_EQ(Raster::Create(w, h, bits, &img), 0);
  if (bits <= 8) img.setColor(1, r, g, b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* row = img.row(y);
      switch (bits) {
        case 1: row[x >> 3] |= uint8_t(0x80 >> (x & 7)); break;
        case 4: row[x >> 1] |= uint8_t((x & 1) ? 1 : 0x10); break;
        case 8: row[x] = 1; break;
        case 16: {
          const unsigned v = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
          row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        default: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
      }
    }
  return img;
}

bool IsFlat(const Rgb& img) {
  for (size_t i = 3; i < img.pixels.size(); ++i)
    if (img.pixels[i] != img.pixels[i % 3]) return false;
  return true;
}

constexpr Size kTargets[] = {{1, 1}, {13, 7}, {91, 5}, {7, 88}, {250, 190}, {60, 40}};

TEST(Resize, HitsTheExactSizeAndKeepsAFlatColourFlat) {
  for (Size t : kTargets) {
    SCOPED_TRACE(::testing::Message() << "to " << t.w << " x " << t.h);
    for (int bits : kDepths) {
      SCOPED_TRACE(::testing::Message() << "nearest, " << bits << " bits");
      const Raster src = Flat(60, 40, bits, 200, 16, 96);
      Raster out;
      ASSERT_EQ(imaging::ResizeNearest(src, t.w, t.h, &out), 0);
      EXPECT_EQ(out.width(), t.w);
      EXPECT_EQ(out.height(), t.h);
      EXPECT_EQ(out.bits(), bits);
      if (bits <= 8) {
        EXPECT_EQ(std::memcmp(out.palette(), src.palette(), size_t(src.colors()) * 4), 0);
      }
      const Rgb rgb = ToRgb(out), colour = ToRgb(Flat(1, 1, bits, 200, 16, 96));
      EXPECT_TRUE(IsFlat(rgb));
      EXPECT_TRUE(std::equal(colour.pixels.begin(), colour.pixels.end(), rgb.pixels.begin()));
    }
    SCOPED_TRACE("smooth, 24 bits");
    Raster out;
    ASSERT_EQ(imaging::ResizeSmooth(Flat(60, 40, 24, 201, 17, 97), t.w, t.h, &out), 0);
    EXPECT_EQ(out.width(), t.w);
    EXPECT_EQ(out.height(), t.h);
    const Rgb rgb = ToRgb(out);
    EXPECT_TRUE(IsFlat(rgb));
    EXPECT_EQ(rgb.pixels[0], 201);
    EXPECT_EQ(rgb.pixels[1], 17);
    EXPECT_EQ(rgb.pixels[2], 97);
  }
}

TEST(Resize, NearestSamplesPixelCentres) {
  for (int bits : kDepths) {
    SCOPED_TRACE(bits);
    const Raster src = MakeImage(29, 17, bits, 5);
    const Rgb s = ToRgb(src);
    for (Size t : {Size{58, 34}, Size{10, 6}, Size{29, 50}, Size{3, 17}}) {
      SCOPED_TRACE(::testing::Message() << t.w << " x " << t.h);
      Raster out;
      ASSERT_EQ(imaging::ResizeNearest(src, t.w, t.h, &out), 0);
      // Cell i's centre (i + 1/2) * src / dst falls in source pixel floor of that.
      EXPECT_TRUE(SameRgb(ToRgb(out), Remap(s, t.w, t.h, [&](int x, int y) {
                            return std::pair(int((2 * x + 1) * 29 / (2 * t.w)), int((2 * y + 1) * 17 / (2 * t.h)));
                          })));
    }
  }
}

// One row of 24-bit pixels with the given grey values.
Raster GreyRow(std::initializer_list<int> values) {
  Raster r;
  EXPECT_EQ(Raster::Create(int(values.size()), 1, 24, &r), 0);
  int x = 0;
  for (int v : values) std::memset(r.row(0) + 3 * x++, v, 3);
  return r;
}

std::vector<int> Greys(const Raster& r) {
  std::vector<int> v;
  for (int x = 0; x < r.width(); ++x) v.push_back(r.row(0)[3 * x]);
  return v;
}

// A w x 1 row of greys from f(x).
Raster GreyLine(int w, const std::function<int(int)>& f) {
  Raster r;
  EXPECT_EQ(Raster::Create(w, 1, 24, &r), 0);
  for (int x = 0; x < w; ++x) std::memset(r.row(0) + 3 * x, f(x), 3);
  return r;
}

TEST(Resize, SmoothKeepsRampsAndBoundsRinging) {
  for (int to : {13, 64, 97, 200, 611, 2000}) {
    SCOPED_TRACE(to);
    // A ramp over 256 pixels: the result follows the line through the cell centres (to rounding)
    // away from the edges and never turns back.
    Raster out;
    ASSERT_EQ(imaging::ResizeSmooth(GreyLine(256, [](int x) { return x; }), to, 1, &out), 0);
    const std::vector<int> ramp = Greys(out);
    const double scale = 256.0 / to;
    const int margin = int(4 * std::max(scale, 1.0) / scale) + 1;
    for (int x = 0; x < to; ++x) {
      if (x > 0) EXPECT_GE(ramp[size_t(x)], ramp[size_t(x - 1)]) << x;
      if (x >= margin && x < to - margin) EXPECT_NEAR(ramp[size_t(x)], (x + 0.5) * scale - 0.5, 1.0) << x;
    }
    // A step from 64 to 192: Lanczos-3 rings by at most about 13 % of the step, and the flat parts
    // beyond the filter's reach keep their value exactly.
    ASSERT_EQ(imaging::ResizeSmooth(GreyLine(256, [](int x) { return x < 128 ? 64 : 192; }), to, 1, &out), 0);
    const std::vector<int> step = Greys(out);
    for (int x = 0; x < to; ++x) {
      EXPECT_GE(step[size_t(x)], 64 - 17) << x;
      EXPECT_LE(step[size_t(x)], 192 + 17) << x;
      const double centre = (x + 0.5) * scale, reach = 3 * std::max(scale, 1.0) + 1;
      if (centre < 128 - reach) EXPECT_EQ(step[size_t(x)], 64) << x;
      if (centre > 128 + reach) EXPECT_EQ(step[size_t(x)], 192) << x;
    }
  }
}

TEST(Resize, SmoothHandlesEverySizeFromOnePixel) {
  // Flat pictures stay flat and exact from and to every small size (the edge taps are renormalised),
  // and a shallow source resamples as its colours promoted to 24 bits.
  for (int sw = 1; sw <= 9; ++sw)
    for (int dw : {1, 2, 3, 5, 8, 17, 40}) {
      SCOPED_TRACE(::testing::Message() << sw << " to " << dw);
      Raster out;
      ASSERT_EQ(imaging::ResizeSmooth(Flat(sw, 10 - sw, 24, 201, 17, 97), dw, 41 - dw, &out), 0);
      ASSERT_EQ(out.width(), dw);
      ASSERT_EQ(out.height(), 41 - dw);
      const Rgb rgb = ToRgb(out);
      EXPECT_TRUE(IsFlat(rgb));
      EXPECT_EQ(rgb.pixels[0], 201);
      EXPECT_EQ(rgb.pixels[1], 17);
      EXPECT_EQ(rgb.pixels[2], 97);
    }
  for (Size t : {Size{1, 1}, Size{7, 3}, Size{45, 71}, Size{300, 9}}) {  // large factors use the box pre-shrink
    SCOPED_TRACE(::testing::Message() << t.w << " x " << t.h);
    const Raster palette = MakeImage(313, 211, 8, 4);
    Raster promoted, a, b;
    ASSERT_EQ(palette.Clone(&promoted), 0);
    const imaging::Handle h = imaging::AdoptRaster(std::move(promoted));
    ASSERT_EQ(imaging::PromoteTo24Bit(h), 0);
    ASSERT_EQ(imaging::ResampleLanczos(palette, t.w, t.h, &a), 0);
    ASSERT_EQ(imaging::ResizeSmooth(*imaging::RasterOf(h), t.w, t.h, &b), 0);
    imaging::CloseAndFreeImage(h);
    EXPECT_TRUE(SameRgb(ToRgb(a), ToRgb(b)));
  }
  Raster out;
  ASSERT_EQ(imaging::ResizeSmooth(Flat(300, 200, 24, 3, 250, 128), 1, 1, &out), 0);
  EXPECT_TRUE(SameRgb(ToRgb(out), ToRgb(Flat(1, 1, 24, 3, 250, 128))));
}

TEST(Resize, SmoothDoesNotShiftThePicture) {
  // Mirroring before or after resizing must agree (to rounding): a half-pixel shift would not.
  const Raster photo = MakePhoto(97, 61);
  Raster mirrored;
  ASSERT_EQ(imaging::FlipHorizontal(photo, &mirrored), 0);
  for (Size t : {Size{40, 25}, Size{250, 140}, Size{31, 200}}) {
    SCOPED_TRACE(::testing::Message() << t.w << " x " << t.h);
    Raster a, b, c;
    ASSERT_EQ(imaging::ResizeSmooth(photo, t.w, t.h, &a), 0);
    ASSERT_EQ(imaging::ResizeSmooth(mirrored, t.w, t.h, &b), 0);
    ASSERT_EQ(imaging::FlipHorizontal(b, &c), 0);
    const Rgb x = ToRgb(a), y = ToRgb(c);
    int worst = 0;
    for (size_t i = 0; i < x.pixels.size(); ++i) worst = std::max(worst, std::abs(x.pixels[i] - y.pixels[i]));
    EXPECT_LE(worst, 1);
  }
}

TEST(Resize, SmoothIsCloseToThePeer) {
  if (!Have("convert")) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const Raster photo = MakePhoto(400, 300);
  ASSERT_TRUE(WritePpm(dir.path("in.ppm"), ToRgb(photo)));
  for (Size t : {Size{130, 90}, Size{90, 60}, Size{900, 700}}) {
    SCOPED_TRACE(::testing::Message() << t.w << " x " << t.h);
    // At 16 bits: ImageMagick's 8-bit output truncates, half a level below the exact result.
    ASSERT_TRUE(Shell("convert " + dir.path("in.ppm") + " -filter Lanczos -resize " + std::to_string(t.w) + "x" +
                      std::to_string(t.h) + "! -depth 16 " + dir.path("peer16.ppm") + " && convert " +
                      dir.path("peer16.ppm") + " -evaluate add 0.2% -depth 8 " + dir.path("peer.ppm")));
    Rgb peer;
    ASSERT_TRUE(ReadPnm(dir.path("peer.ppm"), &peer));
    Raster out;
    ASSERT_EQ(imaging::ResizeSmooth(photo, t.w, t.h, &out), 0);
    // Below a factor of 4 the same filter to rounding; past it the box pre-shrink differs a little.
    EXPECT_GT(Psnr(ToRgb(out), peer), t.w * 4 <= 400 ? 36 : 50);
  }
}

// --- Promotions ----------------------------------------------------------------------------------

TEST(Promote, EveryLowerDepthKeepsEveryPixelsColour) {
  for (int target : {8, 24})
    for (int bits : kDepths) {
      if (bits >= target) continue;
      for (Size sz : {Size{1, 1}, Size{37, 5}, Size{1200, 1100}}) {
        SCOPED_TRACE(::testing::Message() << bits << " to " << target << " bits, " << sz.w << " x " << sz.h);
        const imaging::Handle h = imaging::AdoptRaster(MakeImage(sz.w, sz.h, bits, 9));
        const Rgb before = ToRgb(*imaging::RasterOf(h));
        ASSERT_EQ(target == 8 ? imaging::PromoteTo8Bit(h) : imaging::PromoteTo24Bit(h), 0);
        EXPECT_EQ(imaging::RasterOf(h)->bits(), target);
        EXPECT_TRUE(SameRgb(ToRgb(*imaging::RasterOf(h)), before));
        imaging::CloseAndFreeImage(h);
      }
    }
}

TEST(Promote, SameDepthSucceedsUnchangedAndDeeperFails) {
  const imaging::Handle h8 = imaging::AdoptRaster(MakeImage(9, 4, 8)), h24 = imaging::AdoptRaster(MakeImage(9, 4, 24));
  const imaging::Handle h16 = imaging::AdoptRaster(MakeImage(9, 4, 16));
  const Raster* before = imaging::RasterOf(h8);
  EXPECT_EQ(imaging::PromoteTo8Bit(h8), 0);
  EXPECT_EQ(imaging::RasterOf(h8), before);
  EXPECT_EQ(imaging::PromoteTo24Bit(h24), 0);
  EXPECT_EQ(imaging::PromoteTo8Bit(h24), imaging::kErrColorDepth);
  EXPECT_EQ(imaging::PromoteTo8Bit(h16), imaging::kErrColorDepth);
  EXPECT_EQ(imaging::RasterOf(h16)->bits(), 16);
  for (imaging::Handle h : {h8, h16, h24}) imaging::CloseAndFreeImage(h);
}

}  // namespace
