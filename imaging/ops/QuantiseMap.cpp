// The nearest-colour map and the mapping of an image onto a colour table, plain or with diffusion.
#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstring>

#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/pops.h"
#include "imaging/ops/pquantise.h"

namespace imaging {

namespace {

constexpr uint32_t kPoolLimit = 1u << 22;  // candidate offsets must fit above the 9-bit count
constexpr uint32_t kScanAll = 1;           // a cell whose candidates did not fit: scan every colour

}  // namespace

NearestColor::NearestColor(const Rgbq* table, int count, int64_t lookups) {
  count = std::clamp(count, 0, 256);
  // Filling a cell costs a pass over the table; the finer lattice pays off only for large tables
  // asked many times.
  if (count <= 16 || lookups < (int64_t(1) << 20)) bits_ = 5, shift_ = 3;
  cells_.assign(size_t(1) << (3 * bits_), 0);
  // Duplicates keep their lowest index, so equal colours always resolve the same way.
  for (int i = 0; i < count; ++i) {
    const Rgbq c = table[i];
    bool seen = false;
    for (const Entry& e : colors_)
      if (e.r == c.red && e.g == c.green && e.b == c.blue) {
        seen = true;
        break;
      }
    if (!seen) colors_.push_back({c.red, c.green, c.blue, i});
  }
  for (const Entry& e : colors_) r2_.push_back(2 * e.r), g2_.push_back(2 * e.g), b2_.push_back(2 * e.b);
  while (r2_.size() % 8) r2_.push_back(4000), g2_.push_back(4000), b2_.push_back(4000);  // never nearest
}

uint32_t NearestColor::fill(uint32_t cell) {
  // From the cell's centre every point inside lies within `reach`, so only colours within
  // nearest + 2 * reach of the centre can be nearest anywhere inside. Distances are taken in
  // doubled coordinates so the centre is whole.
  const int side = 1 << shift_, mask = (1 << bits_) - 1;
  const int cr = int(cell >> (2 * bits_)) * 2 * side + side - 1, cg = int((cell >> bits_) & mask) * 2 * side + side - 1,
            cb = int(cell & mask) * 2 * side + side - 1;
  const size_t n0 = colors_.size(), padded = r2_.size();
  const int32_t *pr = r2_.data(), *pg = g2_.data(), *pb = b2_.data();
  int32_t dist[256];
  int32_t lanes[8] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  for (size_t i = 0; i < padded; i += 8)  // fixed-width steps the compiler turns into vector code
    for (size_t k = 0; k < 8; ++k) {
      const int32_t dr = pr[i + k] - cr, dg = pg[i + k] - cg, db = pb[i + k] - cb;
      dist[i + k] = dr * dr + dg * dg + db * db;
      lanes[k] = std::min(lanes[k], dist[i + k]);
    }
  const int32_t best = *std::min_element(lanes, lanes + 8);
  const double bound = std::sqrt(double(best)) + 2 * (side - 1) * std::sqrt(3.0) + 1e-6;
  const int32_t limit = int32_t(bound * bound);
  const size_t start = pool_.size();
  for (size_t i = 0; i < n0; ++i)
    if (dist[i] <= limit) pool_.push_back(uint16_t(i));
  const size_t n = pool_.size() - start;
  uint32_t e;
  if (n == 1) {
    e = kSingle | uint32_t(colors_[pool_[start]].index);
    pool_.resize(start);
  } else if (start + n < kPoolLimit) {
    e = uint32_t(start) << 9 | uint32_t(n);
  } else {
    pool_.resize(start);
    e = kScanAll;
  }
  cells_[cell] = e;
  return e;
}

int NearestColor::scan(uint32_t e, int r, int g, int b) const {
  int bestIndex = 0, best = 1 << 30;
  auto test = [&](const Entry& c) {
    const int dr = c.r - r, dg = c.g - g, db = c.b - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best) best = d, bestIndex = c.index;
  };
  if (e == kScanAll) {
    for (const Entry& c : colors_) test(c);
  } else {
    const uint16_t* p = &pool_[e >> 9];
    for (uint32_t i = 0, n = e & 0x1FF; i < n; ++i) test(colors_[p[i]]);
  }
  return bestIndex;
}

const uint8_t* BgrRow(const Raster& src, int y, uint8_t* scratch) {
  if (src.bits() == 24) return src.row(y);
  ExpandRowToBgr(src, y, scratch);
  return scratch;
}

void PackRow(const uint8_t* index, int width, int bits, uint8_t* row) {
  switch (bits) {
    case 8: std::memcpy(row, index, size_t(width)); return;
    case 4:
      for (int x = 0; x + 1 < width; x += 2) row[x >> 1] = uint8_t(index[x] << 4 | (index[x + 1] & 15));
      if (width & 1) row[width >> 1] = uint8_t(index[width - 1] << 4);
      return;
    default:
      for (int x = 0; x < width; x += 8) {
        uint8_t v = 0;
        for (int k = 0; k < 8 && x + k < width; ++k) v |= uint8_t((index[x + k] & 1) << (7 - k));
        row[x >> 3] = v;
      }
  }
}

bool DistinctColors(const Raster& src, int limit, std::vector<uint32_t>* colors) {
  colors->clear();
  std::vector<uint64_t> seen(size_t(1) << 18);  // one bit per 24-bit colour
  std::vector<uint8_t> scratch(size_t(src.width()) * 3);
  for (int y = 0; y < src.height(); ++y) {
    const uint8_t* p = BgrRow(src, y, scratch.data());
    for (int x = 0; x < src.width(); ++x, p += 3) {
      const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      uint64_t& word = seen[c >> 6];
      const uint64_t bit = uint64_t(1) << (c & 63);
      if (word & bit) continue;
      word |= bit;
      if (int(colors->size()) == limit) return false;
      colors->push_back(c);
    }
  }
  return true;
}

namespace {

// One row of Floyd-Steinberg in direction kDir. `cur` holds the errors this row received from the
// one above, `next` collects those for the row below; both have one padding pixel at each end.
// The error for the next pixel of the row is carried in registers. The error a pixel takes on is held
// to `bound` a channel (ErrorBound), so a strong edge cannot push a run of wrong colours into the flat
// area beside it.
// With kStats, each pixel's wanted colour is also added to its entry's count and sums in `acc`.
template <int kDir, bool kStats = false>
void DiffuseRow(const uint8_t* bgr, int w, const int* cur, int* next, NearestColor& nearest, const Rgbq* table,
                int bound, uint8_t* index, std::array<int64_t, 4>* acc = nullptr) {
  int carry[3] = {0, 0, 0};
  for (int i = 0; i < w; ++i) {
    const int x = kDir > 0 ? i : w - 1 - i;
    const int at = (x + 1) * 3;
    const uint8_t* px = bgr + 3 * x;
    int want[3];
    for (int c = 0; c < 3; ++c) {
      const int e = std::clamp((cur[at + c] + carry[c] + 8) >> 4, -bound, bound);
      const int v = px[2 - c] + e;
      want[c] = v < 0 ? 0 : v > 255 ? 255 : v;
    }
    const int k = nearest.find(want[0], want[1], want[2]);
    index[x] = uint8_t(k);
    if constexpr (kStats) {
      std::array<int64_t, 4>& a = acc[k];
      a[0] += 1, a[1] += want[0], a[2] += want[1], a[3] += want[2];
    }
    const Rgbq got = table[k];
    const int err[3] = {want[0] - got.red, want[1] - got.green, want[2] - got.blue};
    for (int c = 0; c < 3; ++c) {
      const int e = err[c];
      carry[c] = 7 * e;
      next[at - 3 * kDir + c] += 3 * e;
      next[at + c] += 5 * e;
      next[at + 3 * kDir + c] += e;
    }
  }
}

// The error bound of a table: 32 levels, or the widest gap from an entry to its nearest other entry
// (largest channel difference) when that is more, so a sparse table such as VGA can still mix any
// colour between its entries while an optimised one bleeds no further than its spacing needs.
int ErrorBound(const Rgbq* table, int count) {
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    int nearest = INT_MAX;
    for (int j = 0; j < count; ++j) {
      const int d = std::max({std::abs(table[i].red - table[j].red), std::abs(table[i].green - table[j].green),
                              std::abs(table[i].blue - table[j].blue)});
      if (d > 0) nearest = std::min(nearest, d);
    }
    if (nearest != INT_MAX) widest = std::max(widest, nearest);
  }
  return std::max(32, widest);
}

// One diffusion over the sampled bands of rows with a table and a bound. Each entry's wanted colours
// (pixel plus the error it received) are summed in `acc`; the score is the squared error of 4 x 4
// block means of the result against the source, what an eye sees of dithered output from a little
// way off.
double DiffuseSample(const Raster& src, int band, int every, const std::vector<Rgbq>& table, int bound,
                     std::vector<std::array<int64_t, 4>>* acc) {
  const int w = src.width(), h = src.height();
  NearestColor nearest(table.data(), int(table.size()));
  acc->assign(table.size(), {0, 0, 0, 0});
  std::vector<uint8_t> index(static_cast<size_t>(w)), scratch(size_t(w) * 3);
  std::vector<int> cur(size_t(w + 2) * 3), next(size_t(w + 2) * 3);
  std::vector<int64_t> blocks(size_t((w + 3) / 4) * 3);
  double score = 0;
  for (int y0 = 0; y0 < h; y0 += every) {
    std::fill(cur.begin(), cur.end(), 0);
    const int y1 = std::min(h, y0 + band);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = BgrRow(src, y, scratch.data());
      std::fill(next.begin(), next.end(), 0);
      if (y & 1)
        DiffuseRow<-1, true>(p, w, cur.data(), next.data(), nearest, table.data(), bound, index.data(), acc->data());
      else
        DiffuseRow<1, true>(p, w, cur.data(), next.data(), nearest, table.data(), bound, index.data(), acc->data());
      std::swap(cur, next);
      for (int x = 0; x < w; ++x, p += 3) {
        const Rgbq c = table[index[size_t(x)]];
        int64_t* b = &blocks[size_t(x / 4) * 3];
        b[0] += p[2] - c.red, b[1] += p[1] - c.green, b[2] += p[0] - c.blue;
      }
      if ((y - y0) % 4 == 3 || y + 1 == y1) {
        for (int64_t v : blocks) score += double(v) * double(v);
        std::fill(blocks.begin(), blocks.end(), 0);
      }
    }
  }
  return score;
}

}  // namespace

void SettleForDiffusion(const Raster& src, std::vector<Rgbq>* table) {
  if (table->empty()) return;
  // Bands of 16 rows spread over the picture, about half a million pixels in all; each band starts
  // without carried error.
  constexpr int kBand = 16, kSteps = 4;
  const int64_t pixels = int64_t(src.width()) * src.height();
  const int every = kBand * int(std::clamp<int64_t>(pixels >> 19, 1, 1 << 20));
  std::vector<std::array<int64_t, 4>> acc;
  double score = DiffuseSample(src, kBand, every, *table, kSettledBound, &acc);
  std::vector<Rgbq> trial = *table;
  // The steps can overshoot (entries drawn out further than mixing needs): each is scored, and the
  // first that does not score better ends the search with the table before it.
  for (int step = 0; step < kSteps; ++step) {
    for (size_t i = 0; i < trial.size(); ++i) {
      const std::array<int64_t, 4>& a = acc[i];
      if (a[0] == 0) continue;
      auto mean = [&](int64_t sum) { return uint8_t((sum + a[0] / 2) / a[0]); };
      trial[i] = Rgbq{mean(a[3]), mean(a[2]), mean(a[1]), 0};
    }
    const double s = DiffuseSample(src, kBand, every, trial, kSettledBound, &acc);
    if (s >= score) break;
    score = s, *table = trial;
  }
}

int MapOntoTable(const Raster& src, int bits, const Rgbq* table, int count, Dither dither, Raster* dst, int bound) {
  if (src.empty()) return kErrHandle;
  const int entries = PaletteEntries(bits);
  if (entries == 0 || count <= 0) return kErrColorDepth;
  count = std::min(count, entries);
  Raster out;
  if (int s = Raster::Create(src.width(), src.height(), bits, &out); s < 0) return s;
  for (int i = 0; i < count; ++i) out.palette()[i] = Rgbq{table[i].blue, table[i].green, table[i].red, 0};
  // Diffused colours wander over the whole lattice, where the coarse one fills faster.
  NearestColor nearest(table, count, dither == Dither::kNone ? int64_t(src.width()) * src.height() : 0);
  const int w = src.width(), h = src.height();
  std::vector<uint8_t> index(static_cast<size_t>(w));
  std::vector<uint8_t> scratch(size_t(w) * 3);

  if (dither == Dither::kNone && src.bits() <= 8) {
    // A palette source: each table entry is looked up once.
    uint8_t lut[256];
    const Rgbq* pal = src.palette();
    for (int i = 0; i < src.colors(); ++i) lut[i] = uint8_t(nearest.find(pal[i].red, pal[i].green, pal[i].blue));
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = src.row(y);
      for (int x = 0; x < w; ++x) index[size_t(x)] = lut[PixelIndex(row, x, src.bits())];
      PackRow(index.data(), w, bits, out.row(y));
    }
  } else if (dither == Dither::kNone) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = BgrRow(src, y, scratch.data());
      for (int x = 0; x < w; ++x, p += 3) index[size_t(x)] = uint8_t(nearest.find(p[2], p[1], p[0]));
      PackRow(index.data(), w, bits, out.row(y));
    }
  } else {
    // Floyd-Steinberg, serpentine; errors in sixteenths, one padded row for this line and the next.
    std::vector<int> cur(size_t(w + 2) * 3), next(size_t(w + 2) * 3);
    if (bound <= 0) bound = ErrorBound(table, count);
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = BgrRow(src, y, scratch.data());
      std::fill(next.begin(), next.end(), 0);
      if (y & 1)
        DiffuseRow<-1>(p, w, cur.data(), next.data(), nearest, table, bound, index.data());
      else
        DiffuseRow<1>(p, w, cur.data(), next.data(), nearest, table, bound, index.data());
      PackRow(index.data(), w, bits, out.row(y));
      std::swap(cur, next);
    }
  }
  *dst = std::move(out);
  return kOk;
}

int ReduceOntoTable(const Raster& src, int bits, const Rgbq* table, int count, Dither dither, Raster* dst) {
  if (src.empty()) return kErrHandle;
  if ((bits != 4 && bits != 8) || src.bits() < bits || table == nullptr) return kErrColorDepth;
  return MapOntoTable(src, bits, table, count, dither, dst);
}

}  // namespace imaging
