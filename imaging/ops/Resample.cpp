// Resampling: Lanczos-3 for true colour (shrinking, enlarging, and fitting decodes into a target
// size) and nearest neighbour (palette images).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Lanczos-3 resampling in fixed point. Weights are 14-bit; the vertical pass runs first on whole
// source rows (contiguous, so it is one multiply-add stream) and keeps 6 fraction bits in 16-bit
// planes of B, G and R; the horizontal pass is then a dot product per output value on one plane.
// Shrinking by 4 or more first averages integer blocks (a box pre-shrink, as vips does), so the
// filter itself never spans more than about 25 taps.
constexpr int kWeightBits = 14;
constexpr int kInterBits = 6;  // fraction bits kept between the passes
constexpr int kVerticalShift = kWeightBits - kInterBits;
constexpr int kHorizontalShift = kWeightBits + kInterBits;
constexpr int kTapAlign = 8;  // weights per cell are padded with zeros to a multiple of this

double Lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1;
  if (x >= 3) return 0;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Taps of every destination cell along one axis. Cell i is centred on source position (i + 1/2) *
// scale (pixel centres on pixel centres); near the edges only the taps inside the picture count and
// are renormalised, so edges neither darken nor take a mirrored copy.
struct Kernel {
  int stride = 0;  // weights per cell, padded
  int widest = 0;  // most taps a cell uses
  std::vector<int> first, count;
  std::vector<int16_t> weights;
};

Kernel MakeKernel(int src, int dst, double scale) {
  Kernel k;
  const double stretch = std::max(scale, 1.0), support = 3 * stretch;
  k.first.resize(size_t(dst));
  k.count.resize(size_t(dst));
  std::vector<std::vector<double>> cells(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * scale;
    const int s0 = std::max(0, int(centre - support + 0.5));
    const int s1 = std::min(src, std::max(s0 + 1, int(centre + support + 0.5)));
    std::vector<double>& w = cells[size_t(i)];
    double sum = 0;
    for (int s = s0; s < s1; ++s) sum += w.emplace_back(Lanczos3((s + 0.5 - centre) / stretch));
    if (std::fabs(sum) < 1e-9) {  // a cell outside every lobe: take the nearest pixel
      std::fill(w.begin(), w.end(), 0.0);
      w[size_t(std::clamp(int(centre), s0, s1 - 1) - s0)] = 1;
      sum = 1;
    }
    for (double& v : w) v /= sum;
    k.first[size_t(i)] = s0;
    k.count[size_t(i)] = s1 - s0;
    k.widest = std::max(k.widest, s1 - s0);
  }
  k.stride = (k.widest + kTapAlign - 1) / kTapAlign * kTapAlign;
  k.weights.assign(size_t(dst) * size_t(k.stride), 0);
  for (int i = 0; i < dst; ++i) {
    const std::vector<double>& w = cells[size_t(i)];
    int16_t* q = &k.weights[size_t(i) * size_t(k.stride)];
    int total = 0;
    size_t peak = 0;
    for (size_t j = 0; j < w.size(); ++j) {
      q[j] = int16_t(std::lround(w[j] * (1 << kWeightBits)));
      total += q[j];
      if (w[j] > w[peak]) peak = j;
    }
    q[peak] = int16_t(q[peak] + ((1 << kWeightBits) - total));  // each cell sums to one exactly
  }
  return k;
}

// out[i] = sum over k of w[k] * rows[k][i], with kInterBits fraction bits.
void VerticalPass(const uint8_t* const* rows, const int16_t* w, int n, size_t len, int16_t* out) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (kVerticalShift - 1));
  for (; i + 16 <= len; i += 16) {
    __m128i a0 = round, a1 = round, a2 = round, a3 = round;
    for (int k = 0; k < n; k += 2) {
      const bool pair = k + 1 < n;
      const __m128i wp =
          _mm_set1_epi32(int32_t(uint32_t(uint16_t(w[k])) | uint32_t(uint16_t(pair ? w[k + 1] : 0)) << 16));
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i q = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)) : zero;
      const __m128i pl = _mm_unpacklo_epi8(p, zero), ph = _mm_unpackhi_epi8(p, zero);
      const __m128i ql = _mm_unpacklo_epi8(q, zero), qh = _mm_unpackhi_epi8(q, zero);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(pl, ql), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(pl, ql), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(ph, qh), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(ph, qh), wp));
    }
    a0 = _mm_srai_epi32(a0, kVerticalShift);
    a1 = _mm_srai_epi32(a1, kVerticalShift);
    a2 = _mm_srai_epi32(a2, kVerticalShift);
    a3 = _mm_srai_epi32(a3, kVerticalShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a0, a1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_packs_epi32(a2, a3));
  }
#endif
  for (; i < len; ++i) {
    int32_t a = 1 << (kVerticalShift - 1);
    for (int k = 0; k < n; ++k) a += int32_t(w[k]) * rows[k][i];
    out[i] = int16_t(std::clamp(a >> kVerticalShift, -32768, 32767));
  }
}

// Sum of stride products of p and w (stride a multiple of kTapAlign).
inline int32_t Dot(const int16_t* p, const int16_t* w, int stride) {
#ifdef __SSE2__
  __m128i a = _mm_setzero_si128();
  for (int t = 0; t < stride; t += 8)
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t))));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0xB1));
  return _mm_cvtsi128_si32(a);
#else
  int32_t a = 0;
  for (int t = 0; t < stride; ++t) a += int32_t(p[t]) * w[t];
  return a;
#endif
}

inline uint8_t Settle(int32_t acc) {
  return uint8_t(std::clamp((acc + (1 << (kHorizontalShift - 1))) >> kHorizontalShift, 0, 255));
}

// Lanczos resample of any depth (read as BGR) to width x height, 24 bits; `scaleX` and `scaleY` are
// source pixels per output pixel (they differ from the size ratio after a box pre-shrink).
int Lanczos(const Raster& src, int width, int height, double scaleX, double scaleY, Raster* dst) {
  Raster out;
  if (int s = Raster::Create(width, height, 24, &out); s < 0) return s;
  const int sw = src.width(), sh = src.height();
  const Kernel kx = MakeKernel(sw, width, scaleX), ky = MakeKernel(sh, height, scaleY);
  const bool direct = src.bits() == 24;
  const size_t len = size_t(sw) * 3;
  // Bands of at least kGroup rows, so a band's scratch stays small beside its share of the output.
  constexpr int kGroup = 16;
  ParallelRows((height + kGroup - 1) / kGroup, out.imageBytes(), [&](int g0, int g1) {
    const int y0 = g0 * kGroup, y1 = std::min(height, g1 * kGroup);
    // Rows of a shallower source, expanded to BGR in a ring that holds a whole window.
    const int ring = direct ? 0 : ky.widest;
    std::vector<uint8_t> expanded(size_t(ring) * len);
    std::vector<int> tag(size_t(ring), -1);
    std::vector<const uint8_t*> rows(size_t(ky.widest));
    std::vector<int16_t> inter(len);
    // Planes padded by a stride, so every dot product reads inside them.
    const size_t planeLen = size_t(sw) + size_t(kx.stride);
    std::vector<int16_t> planes(planeLen * 3, 0);
    for (int dy = y0; dy < y1; ++dy) {
      const int first = ky.first[size_t(dy)], n = ky.count[size_t(dy)];
      for (int k = 0; k < n; ++k) {
        const int sy = first + k;
        if (direct) {
          rows[size_t(k)] = src.row(sy);
          continue;
        }
        uint8_t* slot = &expanded[size_t(sy % ring) * len];
        if (tag[size_t(sy % ring)] != sy) {
          ExpandRowToBgr(src, sy, slot);
          tag[size_t(sy % ring)] = sy;
        }
        rows[size_t(k)] = slot;
      }
      VerticalPass(rows.data(), &ky.weights[size_t(dy) * size_t(ky.stride)], n, len, inter.data());
      int16_t* pb = planes.data();
      int16_t* pg = pb + planeLen;
      int16_t* pr = pg + planeLen;
      for (int x = 0; x < sw; ++x) {
        pb[x] = inter[3 * size_t(x)];
        pg[x] = inter[3 * size_t(x) + 1];
        pr[x] = inter[3 * size_t(x) + 2];
      }
      uint8_t* d = out.row(dy);
      for (int dx = 0; dx < width; ++dx, d += 3) {
        const int16_t* w = &kx.weights[size_t(dx) * size_t(kx.stride)];
        const int f = kx.first[size_t(dx)];
        d[0] = Settle(Dot(pb + f, w, kx.stride));
        d[1] = Settle(Dot(pg + f, w, kx.stride));
        d[2] = Settle(Dot(pr + f, w, kx.stride));
      }
    }
  });
  *dst = std::move(out);
  return kOk;
}

// Averages blocks of fx x fy source pixels (any depth, read as BGR) into a 24-bit picture of
// ceil(w / fx) x ceil(h / fy); blocks cut by the right or bottom edge average what they hold.
int BoxShrink(const Raster& src, int fx, int fy, Raster* dst) {
  const int sw = src.width(), sh = src.height();
  const int w = (sw + fx - 1) / fx, h = (sh + fy - 1) / fy;
  Raster out;
  if (int s = Raster::Create(w, h, 24, &out); s < 0) return s;
  const bool direct = src.bits() == 24;
  ParallelRows(h, out.imageBytes(), [&](int y0, int y1) {
    std::vector<uint8_t> bgr(direct ? 0 : size_t(sw) * 3);
    std::vector<uint32_t> sum(size_t(w) * 3);
    for (int y = y0; y < y1; ++y) {
      std::fill(sum.begin(), sum.end(), 0);
      const int r0 = y * fy, r1 = std::min(sh, r0 + fy);
      for (int sy = r0; sy < r1; ++sy) {
        const uint8_t* line = src.row(sy);
        if (!direct) {
          ExpandRowToBgr(src, sy, bgr.data());
          line = bgr.data();
        }
        for (int x = 0; x < w; ++x) {
          const int c0 = x * fx, c1 = std::min(sw, c0 + fx);
          uint32_t b = 0, g = 0, r = 0;
          for (const uint8_t* p = line + size_t(c0) * 3; p < line + size_t(c1) * 3; p += 3)
            b += p[0], g += p[1], r += p[2];
          sum[size_t(x) * 3] += b;
          sum[size_t(x) * 3 + 1] += g;
          sum[size_t(x) * 3 + 2] += r;
        }
      }
      uint8_t* d = out.row(y);
      for (int x = 0; x < w; ++x) {
        const uint32_t area = uint32_t((std::min(sw, (x + 1) * fx) - x * fx) * (r1 - r0));
        for (int c = 0; c < 3; ++c) d[3 * x + c] = uint8_t((sum[size_t(x) * 3 + size_t(c)] + area / 2) / area);
      }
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

int ResampleLanczos(const Raster& src, int width, int height, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (int s = CheckImageSize(width, height, 24); s < 0) return s;
  const int sw = src.width(), sh = src.height();
  // Box factor per axis: whatever leaves the filter a factor between 2 and 4 (1 below a factor of 4).
  const int fx = std::max(1, sw / width / 2), fy = std::max(1, sh / height / 2);
  if (fx == 1 && fy == 1) return Lanczos(src, width, height, double(sw) / width, double(sh) / height, dst);
  Raster small;
  if (int s = BoxShrink(src, fx, fy, &small); s < 0) return s;
  return Lanczos(small, width, height, double(sw) / fx / width, double(sh) / fy / height, dst);
}

int ResizeSmooth(const Raster& src, int width, int height, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (src.bits() <= 8) return kErrPaletteImage;
  if (src.bits() != 24) return kErrColorDepth;
  Raster out;
  if (int s = ResampleLanczos(src, width, height, &out); s < 0) return s;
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
  const int s = image->bits() < 8 ? ResizeNearest(*image, nw, nh, &out) : ResampleLanczos(*image, nw, nh, &out);
  if (s < 0) return s;
  *image = std::move(out);
  return kOk;
}

}  // namespace imaging
