// Area-averaging resample, the shrinking half of resizing and what fits decodes into a target size.
#include <algorithm>
#include <vector>

#include "imaging/codecs/pcodecs.h"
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
};

Taps MakeTaps(int src, int dst) {
  Taps t;
  t.first.resize(size_t(dst));
  t.count.resize(size_t(dst));
  t.offset.resize(size_t(dst));
  for (int i = 0; i < dst; ++i) {
    // The cell covers [i*src/dst, (i+1)*src/dst) in source units; work in units of 1/dst.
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

}  // namespace

int ResampleArea(const Raster& src, int width, int height, Raster* dst) {
  if (src.empty()) return kErrHandle;
  Raster out;
  if (int s = Raster::Create(width, height, 24, &out); s < 0) return s;
  const int sw = src.width(), sh = src.height();
  const Taps tx = MakeTaps(sw, width), ty = MakeTaps(sh, height);
  std::vector<uint8_t> bgr(size_t(sw) * 3);
  std::vector<uint64_t> acc(size_t(width) * 3);
  std::vector<uint32_t> cached(size_t(width) * 3);  // the last source row, resampled across (16.16)
  int cachedRow = -1;
  for (int dy = 0; dy < height; ++dy) {
    std::fill(acc.begin(), acc.end(), 0);
    for (int k = 0; k < ty.count[size_t(dy)]; ++k) {
      const int sy = ty.first[size_t(dy)] + k;
      const uint32_t wy = ty.weights[ty.offset[size_t(dy)] + size_t(k)];
      if (sy != cachedRow) {
        ExpandRowToBgr(src, sy, bgr.data());
        for (int dx = 0; dx < width; ++dx) {
          uint32_t b = 0, g = 0, r = 0;
          const uint8_t* p = &bgr[size_t(tx.first[size_t(dx)]) * 3];
          const uint32_t* w = &tx.weights[tx.offset[size_t(dx)]];
          for (int j = 0; j < tx.count[size_t(dx)]; ++j, p += 3) {
            b += w[j] * p[0];
            g += w[j] * p[1];
            r += w[j] * p[2];
          }
          cached[size_t(dx) * 3] = b;
          cached[size_t(dx) * 3 + 1] = g;
          cached[size_t(dx) * 3 + 2] = r;
        }
        cachedRow = sy;
      }
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += uint64_t(wy) * cached[i];
    }
    uint8_t* d = out.row(dy);
    for (size_t i = 0; i < acc.size(); ++i) d[i] = uint8_t((acc[i] + (uint64_t(1) << 31)) >> 32);
  }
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
  if (int s = ResampleArea(*image, nw, nh, &out); s < 0) return s;
  *image = std::move(out);
  return kOk;
}

}  // namespace imaging
