// Exact nearest-colour search through lazily built cell candidate lists.
#include <algorithm>
#include <climits>

#include "imaging/display/pdisplay.h"

namespace imaging {

namespace {
constexpr int kCellBits = 3;  // 8 levels per cell side
constexpr int kCells = 256 >> kCellBits;
}  // namespace

NearestColour::NearestColour(const Rgbq* palette, int count) : cells_(size_t(kCells) * kCells * kCells) {
  for (int i = 0; i < count; ++i) {
    red_.push_back(palette[i].red);
    green_.push_back(palette[i].green);
    blue_.push_back(palette[i].blue);
  }
}

void NearestColour::build(int cell) {
  const int lo[3] = {(cell >> (2 * (8 - kCellBits))) << kCellBits, ((cell >> (8 - kCellBits)) & (kCells - 1)) << kCellBits,
                     (cell & (kCells - 1)) << kCellBits};
  const int hi[3] = {lo[0] + (1 << kCellBits) - 1, lo[1] + (1 << kCellBits) - 1, lo[2] + (1 << kCellBits) - 1};
  const size_t n = red_.size();
  std::vector<int> nearest(n), farthest(n);
  int bound = INT_MAX;
  for (size_t i = 0; i < n; ++i) {
    const int c[3] = {red_[i], green_[i], blue_[i]};
    int dmin = 0, dmax = 0;
    for (int k = 0; k < 3; ++k) {
      const int below = c[k] < lo[k] ? lo[k] - c[k] : c[k] > hi[k] ? c[k] - hi[k] : 0;
      const int far = std::max(std::abs(c[k] - lo[k]), std::abs(c[k] - hi[k]));
      dmin += below * below;
      dmax += far * far;
    }
    nearest[i] = dmin;
    farthest[i] = dmax;
    bound = std::min(bound, dmax);
  }
  // An entry whose nearest point is farther than some entry's farthest point never wins in the cell.
  Cell& c = cells_[size_t(cell)];
  c.offset = uint32_t(candidates_.size());
  for (size_t i = 0; i < n; ++i)
    if (nearest[i] <= bound) candidates_.push_back(uint8_t(i));
  c.count = uint16_t(candidates_.size() - c.offset);
  c.built = true;
}

int NearestColour::find(int r, int g, int b) {
  if (red_.empty()) return 0;
  const int cell = (r >> kCellBits) << (2 * (8 - kCellBits)) | (g >> kCellBits) << (8 - kCellBits) | (b >> kCellBits);
  if (!cells_[size_t(cell)].built) build(cell);
  const Cell& c = cells_[size_t(cell)];
  int best = 0, bestDist = INT_MAX;
  for (uint32_t k = c.offset; k < c.offset + c.count; ++k) {
    const int i = candidates_[k];
    const int dr = r - red_[size_t(i)], dg = g - green_[size_t(i)], db = b - blue_[size_t(i)];
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) bestDist = d, best = i;  // candidates are in index order: ties keep the lower
  }
  return best;
}

}  // namespace imaging
