// Resampling: area averaging (shrinking, and fitting decodes into a target size), interpolation
// (enlarging) and nearest neighbour (palette images).
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/Parallel.h"
#include "imaging/ops/pgeometry.h"
#include "imaging/ops/pops.h"

namespace imaging {

void ExpandRowToBgr(const Raster& src, int y, uint8_t* dst) {
  const uint8_t* row = src.row(y);
  const int w = src.width();
  switch (src.bits()) {
    case 24: std::memcpy(dst, row, size_t(w) * 3); return;
    case 16:
      for (int x = 0; x < w; ++x) {
        const unsigned v = unsigned(row[2 * x] | row[2 * x + 1] << 8);
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        dst[3 * x] = uint8_t(b << 3 | b >> 2);
        dst[3 * x + 1] = uint8_t(g << 3 | g >> 2);
        dst[3 * x + 2] = uint8_t(r << 3 | r >> 2);
      }
      return;
    default: {
      const Rgbq* pal = src.palette();
      const int bits = src.bits();
      for (int x = 0; x < w; ++x) {
        const Rgbq c = pal[PixelIndex(row, x, bits)];
        dst[3 * x] = c.blue;
        dst[3 * x + 1] = c.green;
        dst[3 * x + 2] = c.red;
      }
    }
  }
}

namespace {

// Source spans and 16.16 weights covering each destination cell along one axis.
struct Taps {
  std::vector<int> first, count;
  std::vector<uint32_t> weights;  // count[i] weights for cell i, flattened; each cell sums to 65536
  std::vector<size_t> offset;
  explicit Taps(int dst) : first(size_t(dst)), count(size_t(dst)), offset(size_t(dst)) {}
};

// Area averaging: cell i covers [i*src/dst, (i+1)*src/dst) in source pixels.
Taps AreaTaps(int src, int dst) {
  Taps t(dst);
  for (int i = 0; i < dst; ++i) {
    // Work in units of 1/dst so the cell edges are integers.
    const int64_t a = int64_t(i) * src, b = int64_t(i + 1) * src;
    const int s0 = int(a / dst), s1 = int((b + dst - 1) / dst);
    t.first[size_t(i)] = s0;
    t.count[size_t(i)] = s1 - s0;
    t.offset[size_t(i)] = t.weights.size();
    uint32_t sum = 0;
    for (int s = s0; s < s1; ++s) {
      const int64_t lo = std::max<int64_t>(a, int64_t(s) * dst), hi = std::min<int64_t>(b, int64_t(s + 1) * dst);
      const uint32_t w = uint32_t(((hi - lo) << 16) / src);
      t.weights.push_back(w);
      sum += w;
    }
    t.weights[t.offset[size_t(i)]] += 65536 - sum;  // rounding remainder to the first tap
  }
  return t;
}

// Linear interpolation between the two source pixels around the cell's centre; the centre of cell i
// is at source position (i + 1/2) * src / dst - 1/2, so the picture does not move by half a pixel.
// Cells past the outer source centres take the edge pixel.
Taps LinearTaps(int src, int dst) {
  Taps t(dst);
  const int64_t den = int64_t(2) * dst;
  for (int i = 0; i < dst; ++i) {
    const int64_t num = (2 * int64_t(i) + 1) * src - dst;  // the centre, in units of 1/den
    t.offset[size_t(i)] = t.weights.size();
    int s0 = 0;
    uint32_t w1 = 0;
    if (num > 0) {
      s0 = int(num / den);
      w1 = uint32_t(((num % den) << 16) / den);
    }
    if (s0 >= src - 1) s0 = src - 1, w1 = 0;
    t.first[size_t(i)] = s0;
    t.weights.push_back(65536 - w1);
    if (w1 == 0) {
      t.count[size_t(i)] = 1;
    } else {
      t.count[size_t(i)] = 2;
      t.weights.push_back(w1);
    }
  }
  return t;
}

// Separable resample to 24 bits. Each source row is resampled across once (two rows are kept, which
// covers the row shared by neighbouring cells and the pair an interpolated cell reads), then rows are
// blended down with the vertical weights. Bands of destination rows run on their own threads.
int Resample(const Raster& src, int width, int height, const Taps& tx, const Taps& ty, Raster* dst) {
  Raster out;
  if (int s = Raster::Create(width, height, 24, &out); s < 0) return s;
  const int sw = src.width();
  const bool direct = src.bits() == 24;
  const size_t across = size_t(width) * 3;
  // Bands of at least kGroup rows, so the scratch rows of all bands together stay below the output's size.
  constexpr int kGroup = 16;
  ParallelRows((height + kGroup - 1) / kGroup, out.imageBytes(), [&](int g0, int g1) {
    const int y0 = g0 * kGroup, y1 = std::min(height, g1 * kGroup);
    std::vector<uint8_t> bgr(direct ? 0 : size_t(sw) * 3);
    std::vector<uint64_t> acc(across);
    std::vector<uint32_t> cached(across * 2);  // rows resampled across, 16.16, slot = row & 1
    int tag[2] = {-1, -1};
    auto rowAcross = [&](int sy) -> const uint32_t* {
      uint32_t* c = &cached[across * size_t(sy & 1)];
      if (tag[sy & 1] == sy) return c;
      const uint8_t* line = src.row(sy);
      if (!direct) {
        ExpandRowToBgr(src, sy, bgr.data());
        line = bgr.data();
      }
      for (int dx = 0; dx < width; ++dx) {
        uint32_t b = 0, g = 0, r = 0;
        const uint8_t* p = line + size_t(tx.first[size_t(dx)]) * 3;
        const uint32_t* w = &tx.weights[tx.offset[size_t(dx)]];
        const int n = tx.count[size_t(dx)];
        for (int j = 0; j < n; ++j, p += 3) {
          b += w[j] * p[0];
          g += w[j] * p[1];
          r += w[j] * p[2];
        }
        c[size_t(dx) * 3] = b;
        c[size_t(dx) * 3 + 1] = g;
        c[size_t(dx) * 3 + 2] = r;
      }
      tag[sy & 1] = sy;
      return c;
    };
    for (int dy = y0; dy < y1; ++dy) {
      uint8_t* d = out.row(dy);
      const int n = ty.count[size_t(dy)];
      const int first = ty.first[size_t(dy)];
      const uint32_t* wy = &ty.weights[ty.offset[size_t(dy)]];
      if (n == 1) {  // one source row: only the horizontal weights apply
        const uint32_t* c = rowAcross(first);
        for (size_t i = 0; i < across; ++i) d[i] = uint8_t((c[i] + 32768) >> 16);
        continue;
      }
      std::fill(acc.begin(), acc.end(), 0);
      for (int k = 0; k < n; ++k) {
        const uint32_t* c = rowAcross(first + k);
        const uint64_t w = wy[k];
        for (size_t i = 0; i < across; ++i) acc[i] += w * c[i];
      }
      for (size_t i = 0; i < across; ++i) d[i] = uint8_t((acc[i] + (uint64_t(1) << 31)) >> 32);
    }
  });
  *dst = std::move(out);
  return kOk;
}

// Source index of each destination cell's centre: floor((i + 1/2) * src / dst).
std::vector<int> NearestIndices(int src, int dst) {
  std::vector<int> v(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) v[size_t(i)] = int(((2 * int64_t(i) + 1) * src) / (2 * int64_t(dst)));
  return v;
}

}  // namespace

int ResampleArea(const Raster& src, int width, int height, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (int s = CheckImageSize(width, height, 24); s < 0) return s;
  return Resample(src, width, height, AreaTaps(src.width(), width), AreaTaps(src.height(), height), dst);
}

int ResizeSmooth(const Raster& src, int width, int height, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (src.bits() <= 8) return kErrPaletteImage;
  if (src.bits() != 24) return kErrColorDepth;
  if (int s = CheckImageSize(width, height, 24); s < 0) return s;
  auto axis = [](int from, int to) { return to < from ? AreaTaps(from, to) : LinearTaps(from, to); };
  Raster out;
  if (int s = Resample(src, width, height, axis(src.width(), width), axis(src.height(), height), &out); s < 0)
    return s;
  out.header()->xPelsPerMeter = src.header()->xPelsPerMeter;
  out.header()->yPelsPerMeter = src.header()->yPelsPerMeter;
  *dst = std::move(out);
  return kOk;
}

int ResizeNearest(const Raster& src, int width, int height, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (!IsSupportedDepth(src.bits())) return kErrColorDepth;
  Raster out;
  if (int s = Raster::Create(width, height, src.bits(), &out); s < 0) return s;
  if (src.colors() > 0) std::memcpy(out.palette(), src.palette(), size_t(src.colors()) * 4);
  out.header()->xPelsPerMeter = src.header()->xPelsPerMeter;
  out.header()->yPelsPerMeter = src.header()->yPelsPerMeter;
  const std::vector<int> xs = NearestIndices(src.width(), width), ys = NearestIndices(src.height(), height);
  const int bits = src.bits();
  const size_t rowBytes = RowBytes(width, bits);
  ParallelRows(height, out.imageBytes(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = out.row(y);
      if (y > y0 && ys[size_t(y)] == ys[size_t(y - 1)]) {  // the same source row again
        std::memcpy(d, out.row(y - 1), rowBytes);
        continue;
      }
      const uint8_t* s = src.row(ys[size_t(y)]);
      switch (bits) {
        case 24:
          for (int x = 0; x < width; ++x, d += 3) std::memcpy(d, s + size_t(xs[size_t(x)]) * 3, 3);
          break;
        case 16:
          for (int x = 0; x < width; ++x, d += 2) std::memcpy(d, s + size_t(xs[size_t(x)]) * 2, 2);
          break;
        case 8:
          for (int x = 0; x < width; ++x) d[x] = s[xs[size_t(x)]];
          break;
        default:
          for (int x = 0; x < width; ++x) SetPixelIndex(d, x, bits, PixelIndex(s, xs[size_t(x)], bits));
      }
    }
  });
  *dst = std::move(out);
  return kOk;
}

int FitWithin(Raster* image, int maxW, int maxH) {
  const int w = image->width(), h = image->height();
  if (w <= maxW && h <= maxH) return kOk;
  // Largest size with the image's aspect ratio inside the box, at least one pixel.
  int nw = maxW, nh = int(int64_t(h) * maxW / w);
  if (nh > maxH) {
    nh = maxH;
    nw = int(int64_t(w) * maxH / h);
  }
  nw = std::clamp(nw, 1, maxW);
  nh = std::clamp(nh, 1, maxH);
  Raster out;
  // A 2- or 16-colour picture keeps its depth and table (its slide thumbnail is a VGA one); averaging
  // would make it true colour.
  const int s = image->bits() < 8 ? ResizeNearest(*image, nw, nh, &out) : ResampleArea(*image, nw, nh, &out);
  if (s < 0) return s;
  *image = std::move(out);
  return kOk;
}

}  // namespace imaging
