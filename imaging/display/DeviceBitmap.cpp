// The device bitmap: exact xRGB on a true-colour display, system-palette indices on an 8-bit one.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/Display.h"
#include "imaging/Limits.h"
#include "imaging/display/pdisplay.h"
#include "imaging/ops/Parallel.h"
#include "imaging/ops/pops.h"

namespace imaging {

namespace {

constexpr uint32_t Xrgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// 8 x 8 ordered-dither thresholds (Bayer), 0 to 63.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};
// Pattern offsets span one step of the usual 6-level colour cube (255 / 5 = 51).
constexpr int kPatternSpread = 51;

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A large bitmap's buffer on huge pages where the system offers them, advised before the rows are
// written: a camera picture's 96 MB then costs a few dozen page faults instead of twenty-four thousand.
void AdviseHugePages(void* p, size_t bytes) {
  constexpr size_t kHuge = size_t(2) << 20;
  if (bytes < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Packed colours of a palette image's table or of every 5-5-5 value, blue in the low byte.
std::vector<uint32_t> ColourLut(const Raster& image) {
  std::vector<uint32_t> t;
  if (image.bits() == 16) {
    t.resize(32768);
    for (unsigned v = 0; v < 32768; ++v) {
      const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      t[v] = Xrgb(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
    }
  } else {
    t.resize(size_t(image.colors()));
    for (size_t i = 0; i < t.size(); ++i) {
      const Rgbq c = image.palette()[i];
      t[i] = Xrgb(c.red, c.green, c.blue);
    }
  }
  return t;
}

// The value each pixel of a row indexes in ColourLut, for the depths that have one.
template <class F>
void ForEachIndex(const Raster& image, int y, F&& f) {
  const uint8_t* s = image.row(y);
  const int w = image.width();
  switch (image.bits()) {
    case 1:
      for (int x = 0; x < w; ++x) f(x, (s[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int x = 0; x < w; ++x) f(x, (x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4);
      break;
    case 8:
      for (int x = 0; x < w; ++x) f(x, s[x]);
      break;
    default:
      for (int x = 0; x < w; ++x) f(x, (s[2 * x] | s[2 * x + 1] << 8) & 0x7FFF);
  }
}

// n BGR pixels as XRGB with four-byte loads; the last pixel separately when it ends the image's row,
// so that no read leaves the row.
void BgrToXrgb(const uint8_t* s, uint32_t* d, int n, bool endsRow) {
  const int loads = endsRow ? n - 1 : n;
  for (int x = 0; x < loads; ++x, s += 3) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    d[x] = v | 0xFF000000u;
  }
  if (endsRow) d[n - 1] = Xrgb(s[2], s[1], s[0]);
}

void TrueColourRows(const Raster& image, const std::vector<uint32_t>& lut, DeviceBitmap& out, int y0, int y1) {
  const int w = image.width();
  for (int y = y0; y < y1; ++y) {
    auto* d = reinterpret_cast<uint32_t*>(out.row(y));
    if (image.bits() == 24) {
      BgrToXrgb(image.row(y), d, w, true);
    } else {
      ForEachIndex(image, y, [&](int x, int i) { d[x] = lut[size_t(i)]; });
    }
  }
}

// Colour of every pixel of a row as BGR triples; 24-bit rows are used in place.
const uint8_t* BgrRow(const Raster& image, int y, std::vector<uint8_t>& scratch) {
  if (image.bits() == 24) return image.row(y);
  scratch.resize(size_t(image.width()) * 3);
  ExpandRowToBgr(image, y, scratch.data());
  return scratch.data();
}

void PaletteRowsNearest(const Raster& image, const Rgbq* system, const std::vector<uint8_t>& indexLut,
                        DeviceBitmap& out, int y0, int y1) {
  const int w = image.width();
  NearestColour nearest(system, 256);
  std::vector<uint8_t> scratch;
  for (int y = y0; y < y1; ++y) {
    uint8_t* d = out.row(y);
    std::memset(d + w, 0, out.stride - size_t(w));
    if (!indexLut.empty()) {
      ForEachIndex(image, y, [&](int x, int i) { d[x] = indexLut[size_t(i)]; });
      continue;
    }
    const uint8_t* s = BgrRow(image, y, scratch);
    uint32_t last = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (int x = 0; x < w; ++x, s += 3) {
      const uint32_t c = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
      if (c != last) last = c, lastIndex = uint8_t(nearest.find(s[2], s[1], s[0]));
      d[x] = lastIndex;
    }
  }
}

void PaletteRowsPattern(const Raster& image, const Rgbq* system, DeviceBitmap& out, int y0, int y1) {
  const int w = image.width();
  NearestColour nearest(system, 256);
  std::vector<uint8_t> scratch;
  for (int y = y0; y < y1; ++y) {
    uint8_t* d = out.row(y);
    std::memset(d + w, 0, out.stride - size_t(w));
    const uint8_t* s = BgrRow(image, y, scratch);
    for (int x = 0; x < w; ++x, s += 3) {
      const int t = ((2 * kBayer[y & 7][x & 7] + 1 - 64) * kPatternSpread) / 128;
      d[x] = uint8_t(nearest.find(Clamp255(s[2] + t), Clamp255(s[1] + t), Clamp255(s[0] + t)));
    }
  }
}

// Floyd-Steinberg onto the system palette, serpentine; one pass in order, so on one thread.
void PaletteRowsDiffusion(const Raster& image, const Rgbq* system, DeviceBitmap& out) {
  const int w = image.width(), h = image.height();
  NearestColour nearest(system, 256);
  std::vector<uint8_t> scratch;
  // Errors in 1/16 units for this row and the next, with one guard cell each side.
  std::vector<int> cur(size_t(w + 2) * 3), next(size_t(w + 2) * 3);
  for (int y = 0; y < h; ++y) {
    uint8_t* d = out.row(y);
    std::memset(d + w, 0, out.stride - size_t(w));
    const uint8_t* s = BgrRow(image, y, scratch);
    std::fill(next.begin(), next.end(), 0);
    const bool rightward = (y & 1) == 0;
    const int step = rightward ? 1 : -1;
    for (int k = 0; k < w; ++k) {
      const int x = rightward ? k : w - 1 - k;
      int* e = &cur[size_t(x + 1) * 3];
      const int r = Clamp255(s[3 * x + 2] + e[0] / 16), g = Clamp255(s[3 * x + 1] + e[1] / 16),
                b = Clamp255(s[3 * x] + e[2] / 16);
      const int i = nearest.find(r, g, b);
      d[x] = uint8_t(i);
      const int err[3] = {r - system[i].red, g - system[i].green, b - system[i].blue};
      for (int c = 0; c < 3; ++c) {
        cur[size_t(x + 1 + step) * 3 + size_t(c)] += err[c] * 7;
        next[size_t(x + 1 - step) * 3 + size_t(c)] += err[c] * 3;
        next[size_t(x + 1) * 3 + size_t(c)] += err[c] * 5;
        next[size_t(x + 1 + step) * 3 + size_t(c)] += err[c];
      }
    }
    std::swap(cur, next);
  }
}

}  // namespace

int MakeDeviceBitmap(const Raster& image, const DisplayTarget& target, DeviceBitmap* out) {
  if (image.empty()) return kErrHandle;
  if (!IsSupportedDepth(image.bits())) return kErrColorDepth;
  DeviceBitmap bm;
  bm.width = image.width();
  bm.height = image.height();
  bm.bits = !target.trueColor ? 8 : target.packed24 && image.bits() == 24 ? 24 : 32;
  size_t bytes = 0;
  if (int s = CheckImageSize(bm.width, bm.height, bm.bits, &bm.stride, &bytes); s < 0) return s;
  bm.buffer.reset(new (std::nothrow) uint32_t[bytes / 4]);
  if (!bm.buffer) return kErrNoMemory;
  AdviseHugePages(bm.buffer.get(), bytes);
  if (bm.bits == 24) {
    ParallelRows(bm.height, bytes, [&](int y0, int y1) {
      const size_t used = size_t(bm.width) * 3;
      for (int y = y0; y < y1; ++y) {
        std::memcpy(bm.row(y), image.row(y), used);
        std::memset(bm.row(y) + used, 0, bm.stride - used);
      }
    });
  } else if (target.trueColor) {
    const std::vector<uint32_t> lut = image.bits() == 24 ? std::vector<uint32_t>() : ColourLut(image);
    ParallelRows(bm.height, bytes, [&](int y0, int y1) { TrueColourRows(image, lut, bm, y0, y1); });
  } else {
    bm.colors = target.systemPalette;
    const Rgbq* system = target.systemPalette.data();
    if (target.dither == 2) {
      PaletteRowsDiffusion(image, system, bm);
    } else if (target.dither == 1) {
      ParallelRows(bm.height, bytes, [&](int y0, int y1) { PaletteRowsPattern(image, system, bm, y0, y1); });
    } else {
      // Depths with few colours map each colour once.
      std::vector<uint8_t> indexLut;
      if (image.bits() != 24) {
        NearestColour nearest(system, 256);
        for (uint32_t c : ColourLut(image))
          indexLut.push_back(uint8_t(nearest.find(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255))));
      }
      ParallelRows(bm.height, bytes,
                   [&](int y0, int y1) { PaletteRowsNearest(image, system, indexLut, bm, y0, y1); });
    }
  }
  *out = std::move(bm);
  return kOk;
}

int MakeDeviceBitmapPart(const Raster& image, int x, int y, int w, int h, DeviceBitmap* out) {
  if (image.empty()) return kErrHandle;
  if (image.bits() != 24) return kErrColorDepth;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > image.width() - w || y > image.height() - h) return kErrHandle;
  DeviceBitmap bm;
  bm.width = w;
  bm.height = h;
  bm.bits = 32;
  bm.stride = size_t(w) * 4;  // no larger than the image's own rows
  bm.buffer.reset(new (std::nothrow) uint32_t[size_t(w) * size_t(h)]);
  if (!bm.buffer) return kErrNoMemory;
  const bool lastColumn = x + w == image.width();
  for (int r = 0; r < h; ++r)
    BgrToXrgb(image.row(y + r) + size_t(x) * 3, reinterpret_cast<uint32_t*>(bm.row(r)), w, lastColumn);
  *out = std::move(bm);
  return kOk;
}

int MakeDeviceBitmap(Handle h, int /*width*/, int /*height*/, const DisplayTarget& target, DeviceBitmap* out) {  // 19
  try {
    const Raster* r = RasterOf(h);
    if (!r || !out) return kErrHandle;
    return MakeDeviceBitmap(*r, target, out);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return kErrColorDepth;
  }
}

}  // namespace imaging
