// Colour reductions: target depths, colour counts and tables over operations x source depths, the
// nearest-colour mapping onto a given table, dithering tone, and quality against ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "Peer.h"
#include "imaging/Operations.h"
#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/pquantise.h"

using namespace testpeer;
using imaging::Raster;
using imaging::Rgbq;

namespace {

enum class Table { kMono, kVga, kGrey, kAny };

struct Op {
  const char* name;
  std::function<int(imaging::Handle)> run;
  int bits;       // target depth
  int maxColors;  // distinct colours allowed in the result
  Table table;
  int minSource;  // shallower sources are refused with -100
};

// A 256-entry table unlike any image's, for the octree onto a given table.
const Rgbq* OddTable() {
  static Rgbq t[256];
  for (int i = 0; i < 256; ++i) t[i] = Rgbq{uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 5), 0};
  return t;
}

const std::vector<Op>& Ops() {
  static const std::vector<Op> ops = {
      {"28 pattern", imaging::ReduceTo1BitPattern, 1, 2, Table::kMono, 1},
      {"29 halftone", imaging::ReduceTo1BitHalftone, 1, 2, Table::kMono, 1},
      {"30 diffusion", imaging::ReduceTo1BitDiffusion, 1, 2, Table::kMono, 1},
      {"31 VGA pattern", imaging::ReduceTo4BitPattern, 4, 16, Table::kVga, 4},
      {"32 VGA diffusion", imaging::ReduceTo4BitDiffusion, 4, 16, Table::kVga, 4},
      {"33 popularity", imaging::ReduceTo8BitPopularity, 8, 256, Table::kAny, 8},
      {"34 grey scale", imaging::ReduceTo8BitGrayScale, 8, 256, Table::kGrey, 8},
      {"35 median cut", imaging::ReduceTo8BitMedianCut, 8, 256, Table::kAny, 8},
      {"64 octree 8 bits", [](imaging::Handle h) { return imaging::ReduceOctree(h, 8, nullptr, 256); }, 8, 256,
       Table::kAny, 8},
      {"64 octree 8 bits, 40 colours", [](imaging::Handle h) { return imaging::ReduceOctree(h, 8, nullptr, 40); }, 8,
       40, Table::kAny, 8},
      {"64 octree 4 bits", [](imaging::Handle h) { return imaging::ReduceOctree(h, 4, nullptr, 16); }, 4, 16,
       Table::kAny, 4},
      {"64 onto VGA", [](imaging::Handle h) { return imaging::ReduceOctree(h, 4, imaging::VgaPalette(), 16); }, 4, 16,
       Table::kVga, 4},
      {"64 onto a table, first 100", [](imaging::Handle h) { return imaging::ReduceOctree(h, 8, OddTable(), 100); }, 8,
       100, Table::kAny, 8},
      {"33 popularity, diffused", imaging::ReduceTo8BitPopularityDiffusion, 8, 256, Table::kAny, 8},
      {"35 median cut, diffused", imaging::ReduceTo8BitMedianCutDiffusion, 8, 256, Table::kAny, 8},
      {"64 octree 8 bits, diffused",
       [](imaging::Handle h) { return imaging::ReduceOctreeDiffusion(h, 8, nullptr, 256); }, 8, 256, Table::kAny, 8},
      {"64 octree 4 bits, diffused",
       [](imaging::Handle h) { return imaging::ReduceOctreeDiffusion(h, 4, nullptr, 16); }, 4, 16, Table::kAny, 4},
      {"64 onto VGA, diffused",
       [](imaging::Handle h) { return imaging::ReduceOctreeDiffusion(h, 4, imaging::VgaPalette(), 16); }, 4, 16,
       Table::kVga, 4},
  };
  return ops;
}

std::set<uint32_t> ColorsOf(const Rgb& rgb) {
  std::set<uint32_t> s;
  for (size_t i = 0; i < rgb.pixels.size(); i += 3)
    s.insert(uint32_t(rgb.pixels[i]) << 16 | uint32_t(rgb.pixels[i + 1]) << 8 | rgb.pixels[i + 2]);
  return s;
}

int MaxIndex(const Raster& r) {
  int m = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) m = std::max(m, imaging::PixelIndex(r.row(y), x, r.bits()));
  return m;
}

Raster Source(int bits) {
  // Palette sources get a table of photograph colours so the reductions have real work to do.
  Raster photo = MakePhoto(61, 47, 3);
  if (bits == 24) return photo;
  Raster r = MakeImage(61, 47, bits, 5);
  return r;
}

TEST(Reduce, EveryOperationOnEveryDepth) {
  for (const Op& op : Ops()) {
    for (int bits : {1, 4, 8, 16, 24}) {
      SCOPED_TRACE(std::string(op.name) + " from " + std::to_string(bits) + " bits");
      const Raster src = Source(bits);
      Raster copy;
      ASSERT_EQ(src.Clone(&copy), 0);
      const imaging::Handle h = imaging::AdoptRaster(std::move(copy));
      ASSERT_GT(h, 0);
      const int status = op.run(h);
      const Raster* out = imaging::RasterOf(h);
      if (bits < op.minSource) {
        EXPECT_EQ(status, imaging::kErrColorDepth);
        ASSERT_EQ(out->dibSize(), src.dibSize());
        EXPECT_EQ(std::memcmp(out->dib(), src.dib(), src.dibSize()), 0) << "source changed on failure";
        imaging::CloseAndFreeImage(h);
        continue;
      }
      ASSERT_EQ(status, 0);
      EXPECT_EQ(out->bits(), op.bits);
      EXPECT_EQ(out->width(), src.width());
      EXPECT_EQ(out->height(), src.height());
      const Rgb rgb = ToRgb(*out);
      EXPECT_LE(int(ColorsOf(rgb).size()), op.maxColors);
      EXPECT_LT(MaxIndex(*out), op.maxColors);
      switch (op.table) {
        case Table::kMono:
          EXPECT_TRUE(out->palette()[0] == (Rgbq{0, 0, 0, 0}));
          EXPECT_TRUE(out->palette()[1] == (Rgbq{255, 255, 255, 0}));
          break;
        case Table::kVga:
          for (int i = 0; i < 16; ++i) EXPECT_TRUE(out->palette()[i] == imaging::VgaPalette()[i]) << i;
          break;
        case Table::kGrey: {
          std::set<int> greys;
          for (int i = 0; i < 256; ++i) {
            const Rgbq c = out->palette()[i];
            EXPECT_TRUE(c.red == c.green && c.green == c.blue) << i;
            greys.insert(c.red);
          }
          EXPECT_EQ(greys.size(), 256u);
          break;
        }
        case Table::kAny:
          // Entries past those in use stay black.
          for (int i = op.maxColors; i < out->colors(); ++i) EXPECT_TRUE(out->palette()[i] == (Rgbq{0, 0, 0, 0})) << i;
          break;
      }
      imaging::CloseAndFreeImage(h);
    }
  }
}

TEST(Reduce, TinyAndThinImages) {
  for (const Op& op : Ops()) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 3}}) {
      SCOPED_TRACE(std::string(op.name) + " at " + std::to_string(w) + "x" + std::to_string(h));
      const imaging::Handle handle = imaging::AdoptRaster(MakePhoto(w, h, 8));
      ASSERT_EQ(op.run(handle), 0);
      EXPECT_EQ(imaging::RasterOf(handle)->bits(), op.bits);
      EXPECT_EQ(imaging::RasterOf(handle)->width(), w);
      imaging::CloseAndFreeImage(handle);
    }
  }
}

TEST(Reduce, BlackAndWhiteStaysAsItIs) {
  const Raster mono = MakeImage(37, 11, 1, 2);
  for (auto method : {imaging::MonoMethod::kPattern, imaging::MonoMethod::kHalftone, imaging::MonoMethod::kDiffusion}) {
    SCOPED_TRACE(int(method));
    Raster out;
    ASSERT_EQ(imaging::ReduceToMono(mono, method, &out), 0);
    EXPECT_TRUE(SameRgb(ToRgb(out), ToRgb(mono)));
  }
}

TEST(Reduce, BadCallsFailAndKeepTheImage) {
  const Raster src = MakePhoto(20, 10);
  Raster copy;
  ASSERT_EQ(src.Clone(&copy), 0);
  const imaging::Handle h = imaging::AdoptRaster(std::move(copy));
  EXPECT_EQ(imaging::ReduceOctree(h, 16, nullptr, 256), imaging::kErrColorDepth);
  EXPECT_EQ(imaging::ReduceOctree(h, 8, nullptr, 0), imaging::kErrColorDepth);
  EXPECT_EQ(imaging::ReduceOctree(h, 8, imaging::VgaPalette(), 0), imaging::kErrColorDepth);
  EXPECT_EQ(imaging::RasterOf(h)->bits(), 24);
  EXPECT_EQ(std::memcmp(imaging::RasterOf(h)->dib(), src.dib(), src.dibSize()), 0);
  imaging::CloseAndFreeImage(h);
  EXPECT_EQ(imaging::ReduceTo8BitMedianCut(999999), imaging::kErrHandle);
  EXPECT_EQ(imaging::ReduceTo1BitDiffusion(-3), imaging::kErrHandle);
}

int Distance(const uint8_t* rgb, Rgbq c) {
  const int dr = rgb[0] - c.red, dg = rgb[1] - c.green, db = rgb[2] - c.blue;
  return dr * dr + dg * dg + db * db;
}

TEST(Reduce, OntoTableTakesTheNearestOfTheFirstCount) {
  // Photograph colours onto a random table with duplicates: every pixel must be at the smallest
  // distance any of the first `count` entries reaches, and a duplicate resolves to its first index.
  std::vector<Rgbq> table(256);
  std::srand(7);
  for (auto& c : table) c = Rgbq{uint8_t(std::rand()), uint8_t(std::rand()), uint8_t(std::rand()), 0};
  table[50] = table[20];
  const Raster src = MakePhoto(160, 120, 9);
  const Rgb in = ToRgb(src);
  for (int count : {1, 2, 37, 200, 256}) {
    for (imaging::Dither d : {imaging::Dither::kNone, imaging::Dither::kDiffusion}) {
      SCOPED_TRACE("count " + std::to_string(count) + (d == imaging::Dither::kNone ? "" : " diffused"));
      Raster out;
      ASSERT_EQ(imaging::ReduceOntoTable(src, 8, table.data(), count, d, &out), 0);
      EXPECT_LT(MaxIndex(out), count);
      for (int i = 0; i < std::min(count, 256); ++i) EXPECT_TRUE(out.palette()[i] == table[size_t(i)]);
      if (count > 50) {
        for (int y = 0; y < out.height(); ++y)
          for (int x = 0; x < out.width(); ++x) ASSERT_NE(imaging::PixelIndex(out.row(y), x, 8), 50);
      }
      if (d != imaging::Dither::kNone) continue;
      int wrong = 0;
      for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
          const uint8_t* p = &in.pixels[(size_t(y) * src.width() + x) * 3];
          int best = 1 << 30;
          for (int i = 0; i < count; ++i) best = std::min(best, Distance(p, table[size_t(i)]));
          wrong += Distance(p, table[size_t(imaging::PixelIndex(out.row(y), x, 8))]) != best;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(Reduce, FewColoursAreKeptExactly) {
  // An 8-bit image (256 table colours) and a 24-bit image of five colours come through the
  // optimising reductions unchanged in colour.
  Raster few;
  ASSERT_EQ(Raster::Create(33, 9, 24, &few), 0);
  const uint8_t colors[5][3] = {{0, 0, 0}, {255, 255, 255}, {10, 200, 30}, {11, 200, 30}, {90, 4, 250}};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 33; ++x) std::memcpy(few.row(y) + 3 * x, colors[(x * 3 + y) % 5], 3);
  const Raster eight = MakeImage(40, 30, 8, 4);
  for (const Raster* src : std::initializer_list<const Raster*>{&few, &eight}) {
    using Fn = std::function<int(const Raster&, Raster*)>;
    const std::pair<const char*, Fn> cases[] = {
        {"popularity", [](const Raster& s, Raster* d) { return imaging::ReducePopularity(s, 256, imaging::Dither::kNone, d); }},
        {"median cut", [](const Raster& s, Raster* d) { return imaging::ReduceMedianCut(s, 256, imaging::Dither::kNone, d); }},
        {"octree", [](const Raster& s, Raster* d) { return imaging::ReduceOctreeOptimised(s, 8, 256, imaging::Dither::kNone, d); }},
        {"octree, diffused", [](const Raster& s, Raster* d) { return imaging::ReduceOctreeOptimised(s, 8, 256, imaging::Dither::kDiffusion, d); }},
    };
    for (const auto& [name, fn] : cases) {
      SCOPED_TRACE(std::string(name) + " from " + std::to_string(src->bits()) + " bits");
      Raster out;
      ASSERT_EQ(fn(*src, &out), 0);
      EXPECT_TRUE(SameRgb(ToRgb(out), ToRgb(*src)));
    }
  }
  // Five colours into four: the two near-equal greens share an entry.
  Raster out;
  ASSERT_EQ(imaging::ReduceOctreeOptimised(few, 4, 4, imaging::Dither::kNone, &out), 0);
  EXPECT_EQ(ColorsOf(ToRgb(out)).size(), 4u);
}

double MeanLuma(const Rgb& rgb) {
  double s = 0;
  for (size_t i = 0; i < rgb.pixels.size(); i += 3) s += imaging::Luma(rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2]);
  return s / double(rgb.pixels.size() / 3);
}

TEST(Reduce, MonoKeepsTheTone) {
  // Flat greys and a photograph: the share of white follows the luminance for every method.
  for (auto method : {imaging::MonoMethod::kPattern, imaging::MonoMethod::kHalftone, imaging::MonoMethod::kDiffusion}) {
    for (int grey : {0, 1, 64, 128, 200, 254, 255}) {
      SCOPED_TRACE("method " + std::to_string(int(method)) + " grey " + std::to_string(grey));
      Raster flat;
      ASSERT_EQ(Raster::Create(64, 64, 24, &flat), 0);
      std::memset(flat.pixels(), grey, flat.imageBytes());
      Raster out;
      ASSERT_EQ(imaging::ReduceToMono(flat, method, &out), 0);
      EXPECT_NEAR(MeanLuma(ToRgb(out)), grey, 255.0 / 64 + 1);
    }
    SCOPED_TRACE("photograph, method " + std::to_string(int(method)));
    const Raster photo = MakePhoto(128, 96, 2);
    Raster out;
    ASSERT_EQ(imaging::ReduceToMono(photo, method, &out), 0);
    EXPECT_NEAR(MeanLuma(ToRgb(out)), MeanLuma(ToRgb(photo)), 3);
  }
}

TEST(Reduce, VgaDitherKeepsTableColoursAndMixesOthers) {
  // A picture already in VGA colours stays as it is; a flat colour between entries becomes a mix
  // whose mean is close to it.
  Raster vga;
  ASSERT_EQ(Raster::Create(32, 16, 24, &vga), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const Rgbq c = imaging::VgaPalette()[(x / 2 + y) % 16];
      uint8_t* p = vga.row(y) + 3 * x;
      p[0] = c.blue, p[1] = c.green, p[2] = c.red;
    }
  for (bool diffusion : {false, true}) {
    SCOPED_TRACE(diffusion ? "diffusion" : "pattern");
    Raster out;
    ASSERT_EQ(imaging::ReduceToVga(vga, diffusion, &out), 0);
    EXPECT_TRUE(SameRgb(ToRgb(out), ToRgb(vga)));
    Raster flat;
    ASSERT_EQ(Raster::Create(64, 64, 24, &flat), 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = flat.row(y) + 3 * x;
        p[0] = 40, p[1] = 100, p[2] = 160;
      }
    ASSERT_EQ(imaging::ReduceToVga(flat, diffusion, &out), 0);
    const Rgb rgb = ToRgb(out);
    double mean[3] = {0, 0, 0};
    for (size_t i = 0; i < rgb.pixels.size(); ++i) mean[i % 3] += rgb.pixels[i];
    for (double& m : mean) m /= 64 * 64;
    EXPECT_NEAR(mean[0], 160, 12);
    EXPECT_NEAR(mean[1], 100, 12);
    EXPECT_NEAR(mean[2], 40, 12);
    EXPECT_GE(ColorsOf(rgb).size(), 2u);
  }
}

// A smooth gradient: red across, green down, blue along the diagonal.
Raster Gradient(int w, int h) {
  Raster r;
  EXPECT_EQ(Raster::Create(w, h, 24, &r), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = r.row(y) + 3 * x;
      p[2] = uint8_t(x * 255 / (w - 1)), p[1] = uint8_t(y * 255 / (h - 1));
      p[0] = uint8_t(60 + (x + y) * 120 / (w + h - 2));
    }
  return r;
}

// The picture seen from a distance: a 5 x 5 box mean, edges clamped.
Rgb Blurred(const Rgb& in) {
  Rgb out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) {
            const int sx = std::clamp(x + dx, 0, in.width - 1), sy = std::clamp(y + dy, 0, in.height - 1);
            sum += in.pixels[size_t(sy * in.width + sx) * 3 + size_t(c)];
          }
        out.pixels[size_t(y * in.width + x) * 3 + size_t(c)] = uint8_t((sum + 12) / 25);
      }
  return out;
}

TEST(Reduce, DiffusionBringsAGradientCloserFromADistance) {
  // Through the handle entry points: with diffusion the result differs and its blurred picture is
  // nearer the blurred source, for 256 and for 16 colours.
  const Raster src = Gradient(240, 160);
  const Rgb want = Blurred(ToRgb(src));
  struct Case {
    const char* name;
    std::function<int(imaging::Handle)> plain, diffused;
    double gain;  // at least this many dB better after the blur
  };
  const Case cases[] = {
      {"popularity", imaging::ReduceTo8BitPopularity, imaging::ReduceTo8BitPopularityDiffusion, 3},
      {"median cut", imaging::ReduceTo8BitMedianCut, imaging::ReduceTo8BitMedianCutDiffusion, 3},
      {"octree 256", [](imaging::Handle h) { return imaging::ReduceOctree(h, 8, nullptr, 256); },
       [](imaging::Handle h) { return imaging::ReduceOctreeDiffusion(h, 8, nullptr, 256); }, 3},
      {"octree 16", [](imaging::Handle h) { return imaging::ReduceOctree(h, 4, nullptr, 16); },
       [](imaging::Handle h) { return imaging::ReduceOctreeDiffusion(h, 4, nullptr, 16); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb result[2];
    for (int d = 0; d < 2; ++d) {
      Raster copy;
      ASSERT_EQ(Raster::Create(src.width(), src.height(), 24, &copy), 0);
      for (int y = 0; y < src.height(); ++y) std::memcpy(copy.row(y), src.row(y), size_t(src.width()) * 3);
      const imaging::Handle h = imaging::AdoptRaster(std::move(copy));
      ASSERT_EQ((d ? c.diffused : c.plain)(h), 0);
      result[d] = ToRgb(*imaging::RasterOf(h));
      imaging::CloseAndFreeImage(h);
    }
    EXPECT_FALSE(SameRgb(result[0], result[1]));
    const double plain = Psnr(Blurred(result[0]), want), diffused = Psnr(Blurred(result[1]), want);
    EXPECT_GT(diffused, plain + c.gain) << plain << " dB without diffusion, " << diffused << " with";
  }
}

TEST(Reduce, SixteenDiffusedColoursAreSettledForMixing) {
  // The diffused 16-colour octree moves its table for mixing: from a distance it is nearer the source
  // than diffusion onto the plain octree's table, and every pixel is one of the table's 16 entries.
  for (const auto& [name, src] :
       {std::pair{"gradient", Gradient(300, 200)}, std::pair{"photograph", MakePhoto(300, 200, 5)}}) {
    SCOPED_TRACE(name);
    const Rgb want = Blurred(ToRgb(src));
    Raster plain, onto, settled;
    ASSERT_EQ(imaging::ReduceOctreeOptimised(src, 4, 16, imaging::Dither::kNone, &plain), 0);
    ASSERT_EQ(imaging::ReduceOntoTable(src, 4, plain.palette(), 16, imaging::Dither::kDiffusion, &onto), 0);
    ASSERT_EQ(imaging::ReduceOctreeOptimised(src, 4, 16, imaging::Dither::kDiffusion, &settled), 0);
    const double before = Psnr(Blurred(ToRgb(onto)), want), after = Psnr(Blurred(ToRgb(settled)), want);
    EXPECT_GT(after, before + 0.5) << before << " dB onto the plain table, " << after << " settled";
    std::set<uint32_t> table;
    for (int i = 0; i < 16; ++i) {
      const Rgbq c = settled.palette()[i];
      table.insert(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    }
    for (uint32_t c : ColorsOf(ToRgb(settled))) EXPECT_TRUE(table.count(c)) << std::hex << c;
  }
}

TEST(Reduce, DiffusionLeavesAFlatTableColourClean) {
  // A gradient beside a flat colour that the VGA table holds: the flat half keeps its entry a few
  // pixels from the edge where the gradient's errors arrive.
  Raster src = Gradient(96, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 48; x < 96; ++x) {
      uint8_t* p = src.row(y) + 3 * x;
      p[0] = 0, p[1] = 0, p[2] = 128;  // VGA entry 1, dark red
    }
  Raster out;
  ASSERT_EQ(imaging::ReduceOntoTable(src, 4, imaging::VgaPalette(), 16, imaging::Dither::kDiffusion, &out), 0);
  int moved = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 52; x < 96; ++x) moved += imaging::PixelIndex(out.row(y), x, 4) != 1;
  EXPECT_EQ(moved, 0);
  std::set<int> left;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 48; ++x) left.insert(imaging::PixelIndex(out.row(y), x, 4));
  EXPECT_GE(left.size(), 4u);  // the gradient itself is dithered
}

TEST(Reduce, SettledSixteenColoursLeaveAFlatAreaClean) {
  // A flat colour beside a gradient: the settled table's entry for it takes the whole flat half a few
  // pixels from the edge, and the gradient is mixed from several entries.
  Raster src = Gradient(192, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 96; x < 192; ++x) {
      uint8_t* p = src.row(y) + 3 * x;
      p[0] = 90, p[1] = 170, p[2] = 40;
    }
  Raster out;
  ASSERT_EQ(imaging::ReduceOctreeOptimised(src, 4, 16, imaging::Dither::kDiffusion, &out), 0);
  std::set<int> flat, left;
  for (int y = 0; y < 128; ++y) {
    for (int x = 100; x < 192; ++x) flat.insert(imaging::PixelIndex(out.row(y), x, 4));
    for (int x = 0; x < 96; ++x) left.insert(imaging::PixelIndex(out.row(y), x, 4));
  }
  ASSERT_EQ(flat.size(), 1u);
  const Rgbq c = out.palette()[*flat.begin()];
  EXPECT_LE(std::abs(c.red - 40) + std::abs(c.green - 170) + std::abs(c.blue - 90), 3);
  EXPECT_GE(left.size(), 6u);
}

TEST(Reduce, GreyScaleIsTheLuminance) {
  const Raster photo = MakePhoto(50, 40, 4);
  Raster out;
  ASSERT_EQ(imaging::ReduceToGreyScale(photo, &out), 0);
  const Rgb in = ToRgb(photo), grey = ToRgb(out);
  for (size_t i = 0; i < in.pixels.size(); i += 3) {
    ASSERT_EQ(grey.pixels[i], imaging::Luma(in.pixels[i], in.pixels[i + 1], in.pixels[i + 2]));
    ASSERT_EQ(grey.pixels[i], grey.pixels[i + 1]);
  }
}

TEST(Reduce, OptimisedPalettesMatchImageMagick) {
  // Median cut and octree at 256 colours against ImageMagick's own quantiser on the same photograph.
  if (!Have("convert")) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const Raster photo = MakePhoto(480, 320, 11);
  const Rgb in = ToRgb(photo);
  ASSERT_TRUE(WritePpm(dir.path("in.ppm"), in));
  ASSERT_TRUE(Shell("convert " + dir.path("in.ppm") + " -dither None -colors 256 " + dir.path("peer.ppm")));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(dir.path("peer.ppm"), &peer));
  ASSERT_LE(ColorsOf(peer).size(), 256u);
  const double peerPsnr = Psnr(in, peer);
  Raster median, octree;
  ASSERT_EQ(imaging::ReduceMedianCut(photo, 256, imaging::Dither::kNone, &median), 0);
  ASSERT_EQ(imaging::ReduceOctreeOptimised(photo, 8, 256, imaging::Dither::kNone, &octree), 0);
  const double medianPsnr = Psnr(in, ToRgb(median)), octreePsnr = Psnr(in, ToRgb(octree));
  std::printf("PSNR: ImageMagick %.2f dB, median cut %.2f dB, octree %.2f dB\n", peerPsnr, medianPsnr, octreePsnr);
  EXPECT_GE(medianPsnr, peerPsnr - 0.5);
  EXPECT_GE(octreePsnr, peerPsnr - 0.5);
}

}  // namespace

namespace {

TEST(Popularity, TableHoldsTheMostUsedColoursAndSpreadsOverThePicture) {
  // Six large blocks of colours far apart, then 1500 single pixels of distinct mid colours (more
  // colours than a table holds, none in a block's histogram cell).
  const uint8_t blocks[6][3] = {{250, 10, 10},  {10, 250, 10},  {10, 10, 250},
                                {250, 250, 10}, {10, 250, 250}, {250, 10, 250}};
  Raster src;
  ASSERT_EQ(Raster::Create(300, 100, 24, &src), 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) std::memcpy(src.row(y) + 3 * x, blocks[x / 50], 3);
  for (int i = 0; i < 1500; ++i) {
    uint8_t* p = src.row(i % 100) + 3 * ((i * 37) % 300);
    p[0] = uint8_t(64 + i % 128), p[1] = uint8_t(64 + (i / 128) * 10), p[2] = uint8_t(64 + (i * 7) % 128);
  }
  Raster out;
  ASSERT_EQ(imaging::ReducePopularity(src, 256, imaging::Dither::kNone, &out), 0);
  ASSERT_EQ(out.bits(), 8);
  std::set<uint32_t> table;
  for (int i = 0; i < out.colors(); ++i)
    table.insert(uint32_t(out.palette()[i].blue) | uint32_t(out.palette()[i].green) << 8 |
                 uint32_t(out.palette()[i].red) << 16);
  for (const auto& b : blocks) EXPECT_TRUE(table.count(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16));
  const Rgb in = ToRgb(src), got = ToRgb(out);
  for (int x = 0; x < 300; x += 7) {  // a block pixel that no single pixel overwrote keeps its colour
    const size_t at = (size_t(99) * 300 + size_t(x)) * 3;
    if (std::memcmp(&src.row(99)[3 * x], blocks[x / 50], 3) == 0)
      EXPECT_EQ(std::memcmp(&got.pixels[at], &in.pixels[at], 3), 0) << x;
  }
  // On a photograph-like picture, where one crowded region would otherwise take the whole table,
  // popularity comes within a few dB of median cut.
  const Raster photo = MakePhoto(600, 400);
  Raster pop, cut;
  ASSERT_EQ(imaging::ReducePopularity(photo, 256, imaging::Dither::kNone, &pop), 0);
  ASSERT_EQ(imaging::ReduceMedianCut(photo, 256, imaging::Dither::kNone, &cut), 0);
  const double p = Psnr(ToRgb(pop), ToRgb(photo)), c = Psnr(ToRgb(cut), ToRgb(photo));
  EXPECT_GT(p, c - 3) << p << " against median cut " << c;
}

}  // namespace
