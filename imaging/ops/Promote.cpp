// Promotions to 8 and to 24 bits: every pixel keeps its colour; lookup tables per source depth.
#include <array>
#include <cstring>
#include <vector>

#include "imaging/ops/Parallel.h"
#include "imaging/ops/pgeometry.h"

namespace imaging {

namespace {

// 1 or 4 bits to 8: the colour table is copied into the first entries (the rest stay black) and each
// packed index becomes one byte.
void ExpandIndices(const Raster& src, Raster& out, int y0, int y1) {
  const int w = src.width();
  if (src.bits() == 1) {
    // Eight bytes per source byte, most significant bit first.
    static const auto spread = [] {
      std::array<uint64_t, 256> t{};
      for (int v = 0; v < 256; ++v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = uint8_t((v >> (7 - i)) & 1);
        std::memcpy(&t[size_t(v)], b, 8);
      }
      return t;
    }();
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.row(y);
      uint8_t* d = out.row(y);
      const int whole = w / 8;
      for (int i = 0; i < whole; ++i) std::memcpy(d + 8 * i, &spread[s[i]], 8);
      for (int x = whole * 8; x < w; ++x) d[x] = uint8_t((s[x >> 3] >> (7 - (x & 7))) & 1);
    }
    return;
  }
  // Two bytes per source byte, high nibble first; eight source bytes make one 16-byte store.
  static const auto pair = [] {
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = uint16_t((v >> 4) | (v & 15) << 8);
    return t;
  }();
  for (int y = y0; y < y1; ++y) {
    const uint8_t* s = src.row(y);
    uint8_t* d = out.row(y);
    const int whole = w / 2;
    int i = 0;
    for (; i + 8 <= whole; i += 8) {
      uint16_t v[8];
      for (int k = 0; k < 8; ++k) v[k] = pair[s[i + k]];
      std::memcpy(d + 2 * i, v, 16);
    }
    for (; i < whole; ++i) std::memcpy(d + 2 * i, &pair[s[i]], 2);
    if (w & 1) d[w - 1] = uint8_t(s[w >> 1] >> 4);
  }
}

// Stores the low three bytes of v at d; a four-byte store where the next pixel overwrites the fourth.
inline void Put3(uint8_t* d, uint32_t v) { std::memcpy(d, &v, 4); }
inline void PutLast3(uint8_t* d, uint32_t v) {
  d[0] = uint8_t(v);
  d[1] = uint8_t(v >> 8);
  d[2] = uint8_t(v >> 16);
}

// Any depth to BGR through a table of packed colours (blue in the low byte).
template <class IndexOf>
void WriteBgrRow(uint8_t* d, int w, const uint32_t* table, IndexOf index) {
  for (int x = 0; x + 1 < w; ++x, d += 3) Put3(d, table[index(x)]);
  if (w > 0) PutLast3(d, table[index(w - 1)]);
}

void ToBgr(const Raster& src, Raster& out, const std::vector<uint32_t>& table, int y0, int y1) {
  const int w = src.width();
  for (int y = y0; y < y1; ++y) {
    const uint8_t* s = src.row(y);
    uint8_t* d = out.row(y);
    switch (src.bits()) {
      case 1: WriteBgrRow(d, w, table.data(), [s](int x) { return (s[x >> 3] >> (7 - (x & 7))) & 1; }); break;
      case 4: WriteBgrRow(d, w, table.data(), [s](int x) { return (x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4; }); break;
      case 8: WriteBgrRow(d, w, table.data(), [s](int x) { return s[x]; }); break;
      default:  // 16 bits, 5-5-5; the top bit is not part of the colour
        WriteBgrRow(d, w, table.data(), [s](int x) { return (s[2 * x] | s[2 * x + 1] << 8) & 0x7FFF; });
    }
  }
}

std::vector<uint32_t> ColourTable(const Raster& src) {
  std::vector<uint32_t> t;
  if (src.bits() == 16) {
    t.resize(32768);
    for (unsigned v = 0; v < 32768; ++v) {
      const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      t[v] = (b << 3 | b >> 2) | (g << 3 | g >> 2) << 8 | (r << 3 | r >> 2) << 16;
    }
    return t;
  }
  t.resize(size_t(src.colors()));
  for (size_t i = 0; i < t.size(); ++i) {
    const Rgbq c = src.palette()[i];
    t[i] = uint32_t(c.blue) | uint32_t(c.green) << 8 | uint32_t(c.red) << 16;
  }
  return t;
}

}  // namespace

int Promote(const Raster& src, int bits, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if ((bits != 8 && bits != 24) || !IsSupportedDepth(src.bits()) || src.bits() > bits) return kErrColorDepth;
  if (src.bits() == bits) return src.Clone(dst);
  Raster out;
  if (int s = Raster::Create(src.width(), src.height(), bits, &out); s < 0) return s;
  out.header()->xPelsPerMeter = src.header()->xPelsPerMeter;
  out.header()->yPelsPerMeter = src.header()->yPelsPerMeter;
  if (bits == 8) {
    std::memcpy(out.palette(), src.palette(), size_t(src.colors()) * 4);
    ParallelRows(src.height(), out.imageBytes(), [&](int y0, int y1) { ExpandIndices(src, out, y0, y1); });
  } else {
    const std::vector<uint32_t> table = ColourTable(src);
    ParallelRows(src.height(), out.imageBytes(), [&](int y0, int y1) { ToBgr(src, out, table, y0, y1); });
  }
  *dst = std::move(out);
  return kOk;
}

}  // namespace imaging
