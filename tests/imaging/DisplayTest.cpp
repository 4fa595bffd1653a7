// Device bitmaps and logical palettes: exact true colour, nearest entries and dithering on 8 bits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>

#include "Peer.h"
#include "imaging/Display.h"
#include "imaging/display/pdisplay.h"

using namespace testpeer;
using imaging::DeviceBitmap;
using imaging::DisplayTarget;
using imaging::Raster;
using imaging::Rgbq;

namespace {

DisplayTarget EightBit(int dither, unsigned seed) {
  DisplayTarget t;
  t.trueColor = false;
  t.dither = dither;
  std::mt19937 rng(seed);
  for (Rgbq& c : t.systemPalette) c = Rgbq{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  return t;
}

// The colour cube alone (the rest black): levels 51 apart, nothing in between.
DisplayTarget CubeOnly(int dither) {
  DisplayTarget t;
  t.trueColor = false;
  t.dither = dither;
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) t.systemPalette[size_t(n++)] = Rgbq{uint8_t(51 * b), uint8_t(51 * g), uint8_t(51 * r), 0};
  return t;
}

int BruteNearest(const std::array<Rgbq, 256>& pal, int r, int g, int b) {
  int best = 0, bestD = INT_MAX;
  for (int i = 0; i < 256; ++i) {
    const int d = (r - pal[size_t(i)].red) * (r - pal[size_t(i)].red) + (g - pal[size_t(i)].green) * (g - pal[size_t(i)].green) +
                  (b - pal[size_t(i)].blue) * (b - pal[size_t(i)].blue);
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

TEST(DeviceBitmap, TrueColourIsExactAtEveryDepth) {
  for (int bits : {1, 4, 8, 16, 24})
    for (auto [w, h] : {std::pair(1, 1), std::pair(37, 11), std::pair(1500, 900)}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << w << " x " << h);
      const Raster image = MakeImage(w, h, bits, 4);
      DeviceBitmap bm;
      ASSERT_EQ(imaging::MakeDeviceBitmap(image, DisplayTarget{}, &bm), 0);
      EXPECT_EQ(bm.bits, 32);
      EXPECT_EQ(bm.width, w);
      EXPECT_EQ(bm.height, h);
      EXPECT_EQ(bm.stride, size_t(w) * 4);
      // Byte order B, G, R, 0xFF, top row first.
      const Rgb want = ToRgb(image);
      Rgb got{w, h, {}};
      bool opaque = true;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = bm.row(y) + 4 * x;
          got.pixels.insert(got.pixels.end(), {p[2], p[1], p[0]});
          opaque = opaque && p[3] == 0xFF;
        }
      EXPECT_TRUE(SameRgb(got, want));
      EXPECT_TRUE(opaque);
    }
}

// Three bytes a pixel when asked, for 24-bit pictures only: exact, top row first, padding zero.
TEST(DeviceBitmap, Packed24IsExactForTrueColourPicturesOnly) {
  DisplayTarget packed;
  packed.packed24 = true;
  for (int bits : {8, 24})
    for (auto [w, h] : {std::pair(1, 1), std::pair(37, 11), std::pair(1500, 900)}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << w << " x " << h);
      const Raster image = MakeImage(w, h, bits, 4);
      DeviceBitmap bm;
      ASSERT_EQ(imaging::MakeDeviceBitmap(image, packed, &bm), 0);
      ASSERT_EQ(bm.bits, bits == 24 ? 24 : 32);
      if (bits != 24) continue;
      EXPECT_EQ(bm.stride, (size_t(w) * 3 + 3) / 4 * 4);
      const Rgb want = ToRgb(image);
      Rgb got{w, h, {}};
      bool padZero = true;
      for (int y = 0; y < h; ++y) {
        const uint8_t* p = bm.row(y);
        for (int x = 0; x < w; ++x) got.pixels.insert(got.pixels.end(), {p[3 * x + 2], p[3 * x + 1], p[3 * x]});
        for (size_t k = size_t(w) * 3; k < bm.stride; ++k) padZero = padZero && p[k] == 0;
      }
      EXPECT_TRUE(SameRgb(got, want));
      EXPECT_TRUE(padZero);
    }
}

// A rectangle of a 24-bit picture is that rectangle of the whole bitmap, at the edges too; other depths
// and rectangles reaching outside are refused.
TEST(DeviceBitmap, PartIsThatRectangleOfTheWhole) {
  const Raster image = MakeImage(37, 11, 24, 5);
  DeviceBitmap whole;
  ASSERT_EQ(imaging::MakeDeviceBitmap(image, DisplayTarget{}, &whole), 0);
  struct Case {
    int x, y, w, h;
  };
  for (const Case c : {Case{0, 0, 37, 11}, Case{0, 0, 1, 1}, Case{36, 10, 1, 1}, Case{5, 3, 10, 4},
                       Case{20, 0, 17, 11}, Case{0, 7, 36, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << " x " << c.h);
    DeviceBitmap part;
    ASSERT_EQ(imaging::MakeDeviceBitmapPart(image, c.x, c.y, c.w, c.h, &part), 0);
    EXPECT_EQ(part.bits, 32);
    EXPECT_EQ(part.width, c.w);
    EXPECT_EQ(part.height, c.h);
    bool same = true;
    for (int y = 0; y < c.h; ++y)
      same = same && std::memcmp(part.row(y), whole.row(c.y + y) + 4 * c.x, size_t(c.w) * 4) == 0;
    EXPECT_TRUE(same);
  }
  DeviceBitmap part;
  for (const Case c : {Case{-1, 0, 2, 2}, Case{36, 0, 2, 1}, Case{0, 10, 1, 2}, Case{0, 0, 0, 1}})
    EXPECT_EQ(imaging::MakeDeviceBitmapPart(image, c.x, c.y, c.w, c.h, &part), imaging::kErrHandle);
  EXPECT_EQ(imaging::MakeDeviceBitmapPart(MakeImage(8, 8, 8, 5), 0, 0, 4, 4, &part), imaging::kErrColorDepth);
}

TEST(DeviceBitmap, EightBitWithoutDitherTakesTheNearestEntry) {
  for (int bits : {4, 8, 16, 24}) {
    SCOPED_TRACE(bits);
    const DisplayTarget target = EightBit(0, unsigned(bits));
    const Raster image = bits == 24 ? MakePhoto(301, 97) : MakeImage(301, 97, bits, 2);
    DeviceBitmap bm;
    ASSERT_EQ(imaging::MakeDeviceBitmap(image, target, &bm), 0);
    EXPECT_EQ(bm.bits, 8);
    EXPECT_EQ(bm.stride, size_t(304));
    EXPECT_TRUE(bm.colors == target.systemPalette);
    const Rgb rgb = ToRgb(image);
    int wrong = 0;
    for (int y = 0; y < 97; ++y) {
      for (int x = 0; x < 301; ++x) {
        const uint8_t* c = &rgb.pixels[(size_t(y) * 301 + x) * 3];
        wrong += bm.row(y)[x] != BruteNearest(target.systemPalette, c[0], c[1], c[2]);
      }
      for (int x = 301; x < 304; ++x) wrong += bm.row(y)[x] != 0;  // row padding
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DeviceBitmap, NearestColourSearchIsExact) {
  const DisplayTarget target = EightBit(0, 77);
  imaging::NearestColour nearest(target.systemPalette.data(), 256);
  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) {
    const int r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255);
    ASSERT_EQ(nearest.find(r, g, b), BruteNearest(target.systemPalette, r, g, b)) << r << "," << g << "," << b;
  }
}

TEST(DeviceBitmap, DitheringKeepsTheAverageColourBetweenEntries) {
  // 76 lies half-way between the cube's 51 and 102: the nearest entry is 25 off, a dither is not.
  Raster flat;
  ASSERT_EQ(Raster::Create(64, 64, 24, &flat), 0);
  for (int y = 0; y < 64; ++y) std::memset(flat.row(y), 76, 64 * 3);
  for (int dither : {0, 1, 2}) {
    SCOPED_TRACE(dither);
    const DisplayTarget target = CubeOnly(dither);
    DeviceBitmap bm;
    ASSERT_EQ(imaging::MakeDeviceBitmap(flat, target, &bm), 0);
    double sum = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) sum += target.systemPalette[bm.row(y)[x]].green;
    const double mean = sum / (64 * 64);
    if (dither == 0) EXPECT_TRUE(mean == 51 || mean == 102) << mean;
    else EXPECT_NEAR(mean, 76, 3);
  }
  // Colours the palette holds come out exactly with every mode but the pattern.
  const Raster cube = [] {
    Raster r;
    EXPECT_EQ(Raster::Create(36, 6, 24, &r), 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 36; ++x) {
        uint8_t* p = r.row(y) + 3 * x;
        p[0] = uint8_t(51 * (x % 6)), p[1] = uint8_t(51 * (x / 6)), p[2] = uint8_t(51 * y);
      }
    return r;
  }();
  for (int dither : {0, 2}) {
    SCOPED_TRACE(dither);
    DeviceBitmap bm;
    ASSERT_EQ(imaging::MakeDeviceBitmap(cube, CubeOnly(dither), &bm), 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 36; ++x) ASSERT_EQ(bm.row(y)[x], y * 36 + x);
  }
}

TEST(DeviceBitmap, HandleEntryUsesTheImagesOwnSize) {
  const imaging::Handle h = imaging::AdoptRaster(MakeImage(21, 13, 8));
  DeviceBitmap bm;
  EXPECT_EQ(imaging::MakeDeviceBitmap(h, 21, 13, DisplayTarget{}, &bm), 0);
  EXPECT_EQ(bm.width, 21);
  EXPECT_EQ(bm.height, 13);
  imaging::CloseAndFreeImage(h);
  EXPECT_EQ(imaging::MakeDeviceBitmap(h, 21, 13, DisplayTarget{}, &bm), imaging::kErrHandle);
}

TEST(LogicalPalette, PaletteImagesGiveTheirTableDeepImagesACubeAndGreys) {
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    const Raster image = MakeImage(5, 5, bits, 3);
    Rgbq pal[256];
    int count = 0;
    ASSERT_EQ(imaging::MakeLogicalPalette(image, pal, &count), 0);
    ASSERT_EQ(count, image.colors());
    for (int i = 0; i < count; ++i) EXPECT_TRUE(pal[i] == image.palette()[i]) << i;
  }
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    Rgbq pal[256];
    int count = 0;
    ASSERT_EQ(imaging::MakeLogicalPalette(MakeImage(5, 5, bits), pal, &count), 0);
    ASSERT_EQ(count, 256);
    std::set<uint32_t> distinct;
    int greys = 0;
    for (const Rgbq& c : pal) {
      distinct.insert(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
      greys += c.red == c.green && c.green == c.blue;
    }
    EXPECT_EQ(distinct.size(), 256u);
    EXPECT_EQ(greys, 46);
    EXPECT_TRUE(distinct.count(0) && distinct.count(0xFFFFFF));
  }
  Rgbq pal[256];
  EXPECT_EQ(imaging::MakeLogicalPalette(imaging::Handle(9999), pal, nullptr), imaging::kErrHandle);
}

}  // namespace
