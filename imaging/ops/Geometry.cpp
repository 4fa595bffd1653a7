// Rotation by quarter turns and the two flips, at every depth, in cache-sized tiles and row bands.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "imaging/Operations.h"
#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/Parallel.h"
#include "imaging/ops/pgeometry.h"

namespace imaging {

namespace {

// Tile side in pixels for the quarter turns: a tile's source rows stay in the first-level cache.
constexpr int kTile = 64;

// Makes an image of the result's size and depth with the source's colour table and resolution.
int MakeLike(const Raster& src, int width, int height, bool swapResolution, Raster* out) {
  if (int s = Raster::Create(width, height, src.bits(), out); s < 0) return s;
  if (src.colors() > 0) std::memcpy(out->palette(), src.palette(), size_t(src.colors()) * 4);
  const DibHeader* sh = src.header();
  DibHeader* dh = out->header();
  dh->xPelsPerMeter = swapResolution ? sh->yPelsPerMeter : sh->xPelsPerMeter;
  dh->yPelsPerMeter = swapResolution ? sh->xPelsPerMeter : sh->yPelsPerMeter;
  return kOk;
}

constexpr std::array<uint8_t, 256> MakeBitReverse() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[size_t(i)] = uint8_t(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kBitReverse = MakeBitReverse();

// n bytes of s into d in reverse order, the pixels inside each byte reversed too (kBits 8: none, 4:
// the two nibbles, 1: the eight bits): eight bytes a step in one register.
template <int kBits>
void ReverseBytes(const uint8_t* s, uint8_t* d, size_t n) {
  auto inside = [](uint64_t v) {
    if constexpr (kBits <= 4) v = (v >> 4 & 0x0F0F0F0F0F0F0F0Full) | (v & 0x0F0F0F0F0F0F0F0Full) << 4;
    if constexpr (kBits == 1) {
      v = (v >> 2 & 0x3333333333333333ull) | (v & 0x3333333333333333ull) << 2;
      v = (v >> 1 & 0x5555555555555555ull) | (v & 0x5555555555555555ull) << 1;
    }
    return v;
  };
  size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t v;
    std::memcpy(&v, s + n - j - 8, 8);
    v = inside(__builtin_bswap64(v));
    std::memcpy(d + j, &v, 8);
  }
  for (; j < n; ++j) d[j] = uint8_t(inside(s[n - 1 - j]));
}

// Moves a row of n bytes `pad` bits (1 to 7) towards its start, most significant bit first; the last
// byte's low bits become zero. Eight bytes a step, read as one big-endian word.
void ShiftBitsForward(uint8_t* d, size_t n, int pad) {
  size_t j = 0;
  for (; j + 9 <= n; j += 8) {
    uint64_t v;
    std::memcpy(&v, d + j, 8);
    v = __builtin_bswap64(__builtin_bswap64(v) << pad | uint64_t(d[j + 8] >> (8 - pad)));
    std::memcpy(d + j, &v, 8);
  }
  for (; j < n; ++j) d[j] = uint8_t(d[j] << pad | (j + 1 < n ? d[j + 1] >> (8 - pad) : 0));
}

// Writes the source row reversed into d (both `width` pixels at `bits`); padding bits end up zero.
void ReverseRow(const uint8_t* s, uint8_t* d, int width, int bits) {
  switch (bits) {
    case 1:
    case 4: {
      // Reverse whole bytes, then shift out the padding that moved to the front.
      const int perByte = 8 / bits;
      const size_t n = size_t((width + perByte - 1) / perByte);
      const int pad = int(n * size_t(perByte) - size_t(width)) * bits;
      if (bits == 1)
        ReverseBytes<1>(s, d, n);
      else
        ReverseBytes<4>(s, d, n);
      if (pad) ShiftBitsForward(d, n, pad);
      // The source's padding bits in its last byte shift out past the end of the row.
      return;
    }
    case 8:
      ReverseBytes<8>(s, d, size_t(width));
      return;
    case 16: {
      const uint8_t* p = s + size_t(width - 1) * 2;
      for (int x = 0; x < width; ++x, p -= 2, d += 2) std::memcpy(d, p, 2);
      return;
    }
    default: {
      // Four-byte moves in the middle (the fourth byte read is the next source pixel, the fourth byte
      // written the next destination pixel); byte moves at the two ends, which have no next pixel.
      auto move3 = [](const uint8_t* p, uint8_t* q) { q[0] = p[0], q[1] = p[1], q[2] = p[2]; };
      const uint8_t* p = s + size_t(width - 1) * 3;
      move3(p, d);
      p -= 3, d += 3;
      for (int x = 1; x < width - 1; ++x, p -= 3, d += 3) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        std::memcpy(d, &v, 4);
      }
      if (width > 1) move3(p, d);
    }
  }
}

// Quarter turn. For destination pixel (x, y) the source pixel lies in source column `y` (clockwise)
// or `sw - 1 - y` (counter-clockwise) and in the source row that x walks through, one stride per
// step. Work goes tile by tile so the source rows a tile reads stay cached.
template <int Bits>
void QuarterTurnRows(const Raster& src, Raster& dst, bool clockwise, int y0, int y1) {
  const int dw = dst.width();
  const int sw = src.width();
  const ptrdiff_t sstride = ptrdiff_t(src.stride());
  // Address of the source row that destination column 0 reads, and the step per column.
  // Clockwise: dst(x, y) = src(y, sh - 1 - x); memory row of src row (sh - 1 - x) is x.
  // Counter-clockwise: dst(x, y) = src(sw - 1 - y, x); memory row of src row x is sh - 1 - x.
  const uint8_t* base = clockwise ? src.pixels() : src.pixels() + (src.height() - 1) * sstride;
  const ptrdiff_t step = clockwise ? sstride : -sstride;
  for (int ty = y0; ty < y1; ty += kTile) {
    const int tyEnd = std::min(y1, ty + kTile);
    for (int tx = 0; tx < dw; tx += kTile) {
      const int txEnd = std::min(dw, tx + kTile);
      for (int y = ty; y < tyEnd; ++y) {
        const int sx = clockwise ? y : sw - 1 - y;
        uint8_t* d = dst.row(y);
        const uint8_t* s = base + tx * step;
        if constexpr (Bits == 24) {
          s += size_t(sx) * 3;
          uint8_t* o = d + size_t(tx) * 3;
          // Four-byte moves whose fourth byte the next pixel overwrites; not for the last source
          // column (its fourth byte may lie past the block) nor the row's last pixel.
          const int wide = sx + 1 < sw ? std::min(txEnd, dw - 1) : tx;
          int x = tx;
          for (; x < wide; ++x, s += step, o += 3) {
            uint32_t v;
            std::memcpy(&v, s, 4);
            std::memcpy(o, &v, 4);
          }
          for (; x < txEnd; ++x, s += step, o += 3) {
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
          }
        } else if constexpr (Bits == 16) {
          s += size_t(sx) * 2;
          uint8_t* o = d + size_t(tx) * 2;
          for (int x = tx; x < txEnd; ++x, s += step, o += 2) std::memcpy(o, s, 2);
        } else if constexpr (Bits == 8) {
          s += sx;
          for (int x = tx; x < txEnd; ++x, s += step) d[x] = *s;
        } else {
          // Packed pixels: gather one source column's values into the destination row.
          constexpr int perByte = 8 / Bits;
          const int sbyte = sx / perByte;
          const int sshift = 8 - Bits * (sx % perByte + 1);
          s += sbyte;
          for (int x = tx; x < txEnd; ++x, s += step) {
            const unsigned v = (unsigned(*s) >> sshift) & ((1u << Bits) - 1);
            d[x / perByte] |= uint8_t(v << (8 - Bits * (x % perByte + 1)));
          }
        }
      }
    }
  }
}

// 8 x 8 bit transpose: byte k of the input (from the top) is row k, most significant bit first.
inline uint64_t Transpose8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  return x ^ t ^ (t << 28);
}

// Eight 1-bit pixels of a row starting at pixel p (which may be negative: those are zero), most
// significant bit first; bytes past the row's end are not read.
inline uint8_t Gather8(const uint8_t* row, size_t rowBytes, int p) {
  if (p < 0) return uint8_t(row[0] >> -p);
  const size_t i = size_t(p) >> 3;
  const unsigned next = i + 1 < rowBytes ? row[i + 1] : 0;
  return uint8_t(((unsigned(row[i]) << 8 | next) << (p & 7)) >> 8);
}

// Quarter turn of a 1-bit image eight by eight pixels: each destination byte of eight rows comes
// from one byte of eight source rows, transposed. Destination rows [y0, y1) start on a multiple of 8.
void QuarterTurnBits(const Raster& src, Raster& dst, bool clockwise, int y0, int y1) {
  const int dw = dst.width(), sw = src.width(), sh = src.height();
  const size_t sstride = src.stride(), srcRowBytes = RowBytes(sw, 1);
  const int dbytes = (dw + 7) / 8;
  const uint8_t* pixels = src.pixels();
  constexpr int kBytesPerTile = 32;  // 256 source rows per tile: their cache lines stay in L1
  for (int tj = 0; tj < dbytes; tj += kBytesPerTile) {
    const int tjEnd = std::min(dbytes, tj + kBytesPerTile);
    for (int yb = y0; yb < y1; yb += 8) {
      const int a = yb / 8;
      uint8_t* out[8];
      for (int i = 0; i < 8; ++i) out[i] = yb + i < y1 ? dst.row(yb + i) : nullptr;
      for (int j = tj; j < tjEnd; ++j) {
        uint64_t x = 0;
        for (int k = 0; k < 8; ++k) {
          const int dx = 8 * j + k;
          if (dx >= dw) break;
          uint8_t b;
          if (clockwise) {
            // Destination column dx reads source row sh - 1 - dx, stored as memory row dx.
            b = pixels[size_t(dx) * sstride + size_t(a)];
          } else {
            // Source row dx, columns sw - 1 - yb downwards: gather and reverse.
            const uint8_t* row = pixels + size_t(sh - 1 - dx) * sstride;
            b = kBitReverse[Gather8(row, srcRowBytes, sw - 8 - yb)];
          }
          x |= uint64_t(b) << (56 - 8 * k);
        }
        x = Transpose8(x);
        for (int i = 0; i < 8; ++i)
          if (out[i]) out[i][j] = uint8_t(x >> (56 - 8 * i));
      }
    }
  }
  // Padding bits of the last byte came from rows past the end, which were zero.
}

int QuarterTurn(const Raster& src, bool clockwise, Raster* dst) {
  Raster out;
  if (int s = MakeLike(src, src.height(), src.width(), true, &out); s < 0) return s;
  auto band = [&](int y0, int y1) {
    switch (src.bits()) {
      case 1: QuarterTurnBits(src, out, clockwise, y0, y1); break;
      case 4: QuarterTurnRows<4>(src, out, clockwise, y0, y1); break;
      case 8: QuarterTurnRows<8>(src, out, clockwise, y0, y1); break;
      case 16: QuarterTurnRows<16>(src, out, clockwise, y0, y1); break;
      default: QuarterTurnRows<24>(src, out, clockwise, y0, y1); break;
    }
  };
  // Bands of whole tiles so no two threads write into one tile.
  const int tiles = (out.height() + kTile - 1) / kTile;
  ParallelRows(tiles, out.imageBytes(), [&](int t0, int t1) { band(t0 * kTile, std::min(out.height(), t1 * kTile)); });
  *dst = std::move(out);
  return kOk;
}

// Rows of `out` from source rows, each either copied or reversed; vertical order optionally swapped.
int MapRows(const Raster& src, bool reverse, bool upsideDown, Raster* dst) {
  Raster out;
  if (int s = MakeLike(src, src.width(), src.height(), false, &out); s < 0) return s;
  const int w = src.width(), h = src.height(), bits = src.bits();
  const size_t rowBytes = RowBytes(w, bits);
  ParallelRows(h, out.imageBytes(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.row(upsideDown ? h - 1 - y : y);
      if (reverse) ReverseRow(s, out.row(y), w, bits);
      else std::memcpy(out.row(y), s, rowBytes);
    }
  });
  *dst = std::move(out);
  return kOk;
}

// Swaps two rows of n bytes through a buffer that stays in the first-level cache.
void SwapRows(uint8_t* a, uint8_t* b, size_t n) {
  uint8_t buffer[4096];
  for (size_t at = 0; at < n; at += sizeof buffer) {
    const size_t k = std::min(sizeof buffer, n - at);
    std::memcpy(buffer, a + at, k);
    std::memcpy(a + at, b + at, k);
    std::memcpy(b + at, buffer, k);
  }
}

}  // namespace

int FlipInPlace(Raster& image, bool reverse, bool upsideDown) {
  if (image.empty()) return kErrHandle;
  if (!IsSupportedDepth(image.bits())) return kErrColorDepth;
  const int w = image.width(), h = image.height(), bits = image.bits();
  // The pixels' bytes only: the padding after them stays as it is.
  const size_t rowBytes = size_t((int64_t(w) * bits + 7) / 8);
  if (!reverse && !upsideDown) return kOk;
  if (!reverse) {
    // Row pairs (y, h - 1 - y) swap; the middle row of an odd height stays.
    ParallelRows(h / 2, image.imageBytes(), [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) SwapRows(image.row(y), image.row(h - 1 - y), rowBytes);
    });
    return kOk;
  }
  // Reversed rows go through one row of scratch per band: the reversal reads a whole row before its
  // place is written. The rows are made before any pixel moves, so a failure leaves the image whole.
  const int pairs = upsideDown ? (h + 1) / 2 : h;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(OperationThreads()), std::vector<uint8_t>(rowBytes));
  std::atomic<size_t> taken{0};
  ParallelRows(pairs, image.imageBytes(), [&](int y0, int y1) {
    std::vector<uint8_t>& scratch = rows[taken++];
    for (int y = y0; y < y1; ++y) {
      uint8_t* a = image.row(y);
      uint8_t* b = upsideDown ? image.row(h - 1 - y) : a;
      ReverseRow(a, scratch.data(), w, bits);
      if (b != a) ReverseRow(b, a, w, bits);
      std::memcpy(b, scratch.data(), rowBytes);
    }
  });
  return kOk;
}

int Rotate(const Raster& src, int degrees, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (!IsSupportedDepth(src.bits())) return kErrColorDepth;
  switch (degrees) {
    case 90: return QuarterTurn(src, true, dst);
    case 180: return MapRows(src, true, true, dst);
    case 270: return QuarterTurn(src, false, dst);
    default: return kErrCorrupt;
  }
}

int FlipHorizontal(const Raster& src, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (!IsSupportedDepth(src.bits())) return kErrColorDepth;
  return MapRows(src, true, false, dst);
}

int FlipVertical(const Raster& src, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if (!IsSupportedDepth(src.bits())) return kErrColorDepth;
  return MapRows(src, false, true, dst);
}

// Each handle-level entry looks the raster up, builds the result aside and installs it on success.
template <class F>
static int OnHandle(Handle h, F&& op) {
  try {
    const Raster* src = RasterOf(h);
    if (!src || src->empty()) return int(kErrHandle);
    if (!IsSupportedDepth(src->bits())) return int(kErrColorDepth);
    Raster out;
    if (int s = op(*src, &out); s < 0) return s;
    return ReplaceRaster(h, std::move(out));
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return kErrColorDepth;
  }
}

int RotateImage(Handle h, int degrees) {  // 21
  return OnHandle(h, [&](const Raster& s, Raster* d) { return Rotate(s, degrees, d); });
}

int FlipImageHorizontal(Handle h) {  // 22
  return OnHandle(h, [](const Raster& s, Raster* d) { return FlipHorizontal(s, d); });
}

int FlipImageVertical(Handle h) {  // 23
  return OnHandle(h, [](const Raster& s, Raster* d) { return FlipVertical(s, d); });
}

namespace {
int InPlace(Handle h, bool reverse, bool upsideDown) {
  Raster* image = MutableRasterOf(h);
  if (!image || image->empty()) return kErrHandle;
  try {
    return FlipInPlace(*image, reverse, upsideDown);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
}
}  // namespace

int FlipImageHorizontalInPlace(Handle h) { return InPlace(h, true, false); }
int FlipImageVerticalInPlace(Handle h) { return InPlace(h, false, true); }
int RotateImage180InPlace(Handle h) { return InPlace(h, true, true); }

int ResizePaletteImage(Handle h, int width, int height) {  // 25
  return OnHandle(h, [&](const Raster& s, Raster* d) { return ResizeNearest(s, width, height, d); });
}

int ResizeTrueColorImage(Handle h, int width, int height) {  // 65
  return OnHandle(h, [&](const Raster& s, Raster* d) { return ResizeSmooth(s, width, height, d); });
}

int PromoteTo8Bit(Handle h) {  // 46
  const Raster* r = RasterOf(h);
  if (r && !r->empty() && r->bits() == 8) return kOk;
  return OnHandle(h, [](const Raster& s, Raster* d) { return Promote(s, 8, d); });
}

int PromoteTo24Bit(Handle h) {  // 47
  const Raster* r = RasterOf(h);
  if (r && !r->empty() && r->bits() == 24) return kOk;
  return OnHandle(h, [](const Raster& s, Raster* d) { return Promote(s, 24, d); });
}

}  // namespace imaging
