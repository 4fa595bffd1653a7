// Reductions onto fixed tables: black and white (ordered, clustered-dot, diffusion), the VGA table
// (ordered, diffusion) and 256 greys.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "imaging/Operations.h"
#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/pquantise.h"

namespace imaging {

namespace {

// The 8 x 8 Bayer matrix, values 0..63.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// A clustered-dot screen of one dot per 8 x 8 cell: ranks grow towards the cell's centre, so a dark
// dot starts there and spreads out as the grey darkens.
std::array<std::array<uint8_t, 8>, 8> MakeHalftoneScreen() {
  std::array<int, 64> order;
  std::iota(order.begin(), order.end(), 0);
  auto spot = [](int i) {
    const double x = (i % 8 + 0.5) / 8, y = (i / 8 + 0.5) / 8;
    return -(std::cos(2 * M_PI * x) + std::cos(2 * M_PI * y));
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spot(a) < spot(b); });
  std::array<std::array<uint8_t, 8>, 8> screen{};
  for (int rank = 0; rank < 64; ++rank) screen[size_t(order[size_t(rank)] / 8)][size_t(order[size_t(rank)] % 8)] = uint8_t(rank);
  return screen;
}

// Luminance of row y into `luma`; palette sources are looked up per table entry.
class LumaRows {
 public:
  explicit LumaRows(const Raster& src) : src_(src), scratch_(size_t(src.width()) * 3) {
    if (src.bits() <= 8)
      for (int i = 0; i < src.colors(); ++i) {
        const Rgbq c = src.palette()[i];
        lut_[size_t(i)] = uint8_t(Luma(c.red, c.green, c.blue));
      }
  }
  void row(int y, uint8_t* luma) {
    const int w = src_.width();
    if (src_.bits() <= 8) {
      const uint8_t* r = src_.row(y);
      for (int x = 0; x < w; ++x) luma[x] = lut_[size_t(PixelIndex(r, x, src_.bits()))];
      return;
    }
    const uint8_t* p = BgrRow(src_, y, scratch_.data());
    for (int x = 0; x < w; ++x, p += 3) luma[x] = uint8_t(Luma(p[2], p[1], p[0]));
  }

 private:
  const Raster& src_;
  std::vector<uint8_t> scratch_;
  std::array<uint8_t, 256> lut_{};
};

int NewRaster(const Raster& src, int bits, Raster* out) { return Raster::Create(src.width(), src.height(), bits, out); }

}  // namespace

int ReduceToMono(const Raster& src, MonoMethod method, Raster* dst) {
  if (src.empty()) return kErrHandle;
  Raster out;
  if (int s = NewRaster(src, 1, &out); s < 0) return s;
  out.setColor(0, 0, 0, 0);
  out.setColor(1, 255, 255, 255);
  const int w = src.width(), h = src.height();
  LumaRows rows(src);
  std::vector<uint8_t> luma(static_cast<size_t>(w)), index(static_cast<size_t>(w));
  if (method == MonoMethod::kDiffusion) {
    // Floyd-Steinberg, serpentine, errors in sixteenths.
    std::vector<int> cur(size_t(w) + 2), next(size_t(w) + 2);
    for (int y = 0; y < h; ++y) {
      rows.row(y, luma.data());
      std::fill(next.begin(), next.end(), 0);
      const bool forward = (y & 1) == 0;
      const int d = forward ? 1 : -1;
      for (int i = 0; i < w; ++i) {
        const int x = forward ? i : w - 1 - i;
        const size_t at = size_t(x + 1);
        const int want = std::clamp(luma[size_t(x)] + ((cur[at] + 8) >> 4), 0, 255);
        const int white = want >= 128;
        index[size_t(x)] = uint8_t(white);
        const int e = want - (white ? 255 : 0);
        cur[size_t(int(at) + d)] += 7 * e;
        next[size_t(int(at) - d)] += 3 * e;
        next[at] += 5 * e;
        next[size_t(int(at) + d)] += e;
      }
      PackRow(index.data(), w, 1, out.row(y));
      std::swap(cur, next);
    }
  } else {
    static const auto kHalftone = MakeHalftoneScreen();
    for (int y = 0; y < h; ++y) {
      rows.row(y, luma.data());
      for (int x = 0; x < w; ++x) {
        const int rank = method == MonoMethod::kPattern ? kBayer[y & 7][x & 7] : kHalftone[size_t(y & 7)][size_t(x & 7)];
        // White above the rank's threshold, thresholds spread evenly over 0..255.
        index[size_t(x)] = uint8_t(luma[size_t(x)] * 128 > (2 * rank + 1) * 255);
      }
      PackRow(index.data(), w, 1, out.row(y));
    }
  }
  *dst = std::move(out);
  return kOk;
}

int ReduceToVga(const Raster& src, bool diffusion, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (src.bits() < 4) return kErrColorDepth;
  const Rgbq* vga = VgaPalette();
  if (diffusion) return MapOntoTable(src, 4, vga, 16, Dither::kDiffusion, dst);

  // Pattern dithering onto a fixed table: each colour gets a mix of table colours whose mean is
  // the colour (error accumulated over the mix), ordered by luminance; the Bayer rank picks one.
  constexpr int kMix = 16;
  Raster out;
  if (int s = NewRaster(src, 4, &out); s < 0) return s;
  std::copy(vga, vga + 16, out.palette());
  NearestColor nearest(vga, 16);
  uint8_t byLuma[16];  // table indices, darkest first
  std::iota(byLuma, byLuma + 16, 0);
  std::stable_sort(byLuma, byLuma + 16, [&](uint8_t a, uint8_t c) {
    return Luma(vga[a].red, vga[a].green, vga[a].blue) < Luma(vga[c].red, vga[c].green, vga[c].blue);
  });
  auto mix = [&](int r, int g, int b, uint8_t* list) {
    uint8_t counts[16] = {};
    int er = 0, eg = 0, eb = 0;
    for (int i = 0; i < kMix; ++i) {
      const int k = nearest.find(std::clamp(r + er, 0, 255), std::clamp(g + eg, 0, 255), std::clamp(b + eb, 0, 255));
      ++counts[k];
      er += r - vga[k].red, eg += g - vga[k].green, eb += b - vga[k].blue;
    }
    for (int i = 0, n = 0; i < 16; ++i)
      for (int c = 0; c < counts[byLuma[i]]; ++c) list[n++] = byLuma[i];
  };
  const int w = src.width(), h = src.height();
  std::vector<uint8_t> index(static_cast<size_t>(w)), scratch(size_t(w) * 3);
  std::vector<uint8_t> cached;  // palette sources: one mix per table entry
  if (src.bits() <= 8) {
    cached.resize(size_t(src.colors()) * kMix);
    for (int i = 0; i < src.colors(); ++i) {
      const Rgbq c = src.palette()[i];
      mix(c.red, c.green, c.blue, &cached[size_t(i) * kMix]);
    }
  }
  // Deep sources: table colours stay as they are; any other colour takes the mix of its
  // 64 x 64 x 64 cell's centre, made on first use.
  std::vector<uint8_t> cellMix;
  std::vector<uint64_t> made;
  if (src.bits() > 8) {
    cellMix.resize((size_t(1) << 18) * kMix);
    made.resize((size_t(1) << 18) / 64);
  }
  for (int y = 0; y < h; ++y) {
    if (src.bits() <= 8) {
      const uint8_t* r = src.row(y);
      for (int x = 0; x < w; ++x)
        index[size_t(x)] = cached[size_t(PixelIndex(r, x, src.bits())) * kMix + kBayer[y & 7][x & 7] * kMix / 64];
    } else {
      const uint8_t* p = BgrRow(src, y, scratch.data());
      for (int x = 0; x < w; ++x, p += 3) {
        const int k = nearest.find(p[2], p[1], p[0]);
        if (vga[k].red == p[2] && vga[k].green == p[1] && vga[k].blue == p[0]) {
          index[size_t(x)] = uint8_t(k);
          continue;
        }
        const uint32_t cell = uint32_t(p[2] >> 2) << 12 | uint32_t(p[1] >> 2) << 6 | uint32_t(p[0] >> 2);
        uint8_t* list = &cellMix[size_t(cell) * kMix];
        if (!(made[cell >> 6] >> (cell & 63) & 1)) {
          mix((p[2] & ~3) + 2, (p[1] & ~3) + 2, (p[0] & ~3) + 2, list);
          made[cell >> 6] |= uint64_t(1) << (cell & 63);
        }
        index[size_t(x)] = list[kBayer[y & 7][x & 7] * kMix / 64];
      }
    }
    PackRow(index.data(), w, 4, out.row(y));
  }
  *dst = std::move(out);
  return kOk;
}

int ReduceToGreyScale(const Raster& src, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (src.bits() < 8) return kErrColorDepth;
  Raster out;
  if (int s = NewRaster(src, 8, &out); s < 0) return s;
  out.setGreyPalette();
  LumaRows rows(src);
  for (int y = 0; y < src.height(); ++y) rows.row(y, out.row(y));
  *dst = std::move(out);
  return kOk;
}

}  // namespace imaging
