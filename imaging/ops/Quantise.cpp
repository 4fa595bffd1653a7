// Optimised palettes: popularity, Heckbert's median cut and an octree pruned by least added error,
// each built from a fine colour histogram and then mapped through the nearest-colour map.
#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/pquantise.h"

namespace imaging {

namespace {

// One occupied histogram cell: its pixel count and the sums of their components.
struct Bin {
  uint32_t key;  // cell coordinates, red outermost
  uint64_t n, r, g, b;
};

// The occupied cells of a histogram of `cellBits` bits per channel.
std::vector<Bin> Histogram(const Raster& src, int cellBits) {
  const int shift = 8 - cellBits;
  const size_t cells = size_t(1) << (3 * cellBits);
  std::vector<uint32_t> count(cells);
  std::vector<std::array<uint64_t, 3>> sums(cells);
  auto add = [&](int r, int g, int b, uint64_t n) {
    const uint32_t key = uint32_t(r >> shift) << (2 * cellBits) | uint32_t(g >> shift) << cellBits | uint32_t(b >> shift);
    count[key] += uint32_t(n);
    sums[key][0] += n * uint64_t(r), sums[key][1] += n * uint64_t(g), sums[key][2] += n * uint64_t(b);
  };
  const int w = src.width(), h = src.height();
  if (src.bits() <= 8) {
    // Palette sources: count the indices, then add each table entry once.
    std::vector<uint64_t> uses(256);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = src.row(y);
      for (int x = 0; x < w; ++x) ++uses[size_t(PixelIndex(row, x, src.bits()))];
    }
    for (int i = 0; i < src.colors(); ++i)
      if (uses[size_t(i)]) add(src.palette()[i].red, src.palette()[i].green, src.palette()[i].blue, uses[size_t(i)]);
  } else {
    std::vector<uint8_t> scratch(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = BgrRow(src, y, scratch.data());
      for (int x = 0; x < w; ++x, p += 3) {
        const uint32_t key = uint32_t(p[2] >> shift) << (2 * cellBits) | uint32_t(p[1] >> shift) << cellBits |
                             uint32_t(p[0] >> shift);
        ++count[key];
        auto& s = sums[key];
        s[0] += p[2], s[1] += p[1], s[2] += p[0];
      }
    }
  }
  std::vector<Bin> bins;
  for (size_t k = 0; k < cells; ++k)
    if (count[k]) bins.push_back({uint32_t(k), count[k], sums[k][0], sums[k][1], sums[k][2]});
  return bins;
}

Rgbq Mean(uint64_t n, uint64_t r, uint64_t g, uint64_t b) {
  return Rgbq{uint8_t((b + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((r + n / 2) / n), 0};
}

// One Lloyd step over the histogram cells: each cell joins its nearest entry, each entry moves to
// the mean of its cells.
void Refine(const std::vector<Bin>& bins, std::vector<Rgbq>* table) {
  NearestColor nearest(table->data(), int(table->size()));
  std::vector<std::array<uint64_t, 4>> acc(table->size());
  for (const Bin& b : bins) {
    const Rgbq m = Mean(b.n, b.r, b.g, b.b);
    auto& a = acc[size_t(nearest.find(m.red, m.green, m.blue))];
    a[0] += b.n, a[1] += b.r, a[2] += b.g, a[3] += b.b;
  }
  for (size_t i = 0; i < table->size(); ++i)
    if (acc[i][0]) (*table)[i] = Mean(acc[i][0], acc[i][1], acc[i][2], acc[i][3]);
}

// Popularity: the most used cells of a 5-bit histogram, their mean colours as the table. Each pick
// discounts the cells around it (by squared distance within kSpread levels), so that one crowded
// region — the thousand shades of a sky — cannot take the whole table and leave the rest of the
// picture's colours far from any entry; cells far from every pick keep their plain counts.
std::vector<Rgbq> PopularityPalette(const Raster& src, int colors) {
  constexpr int64_t kSpread = 40;
  const std::vector<Bin> bins = Histogram(src, 5);
  std::vector<Rgbq> means;
  std::vector<double> score;
  means.reserve(bins.size());
  score.reserve(bins.size());
  for (const Bin& b : bins) {
    means.push_back(Mean(b.n, b.r, b.g, b.b));
    score.push_back(double(b.n));
  }
  std::vector<Rgbq> table;
  while (int(table.size()) < colors) {
    size_t pick = bins.size();
    for (size_t i = 0; i < bins.size(); ++i)  // ties to the lowest cell
      if (score[i] > 0 && (pick == bins.size() || score[i] > score[pick])) pick = i;
    if (pick == bins.size()) break;
    const Rgbq m = means[pick];
    table.push_back(m);
    score[pick] = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
      if (score[i] <= 0) continue;
      const int64_t dr = int64_t(means[i].red) - m.red, dg = int64_t(means[i].green) - m.green,
                    db = int64_t(means[i].blue) - m.blue;
      const int64_t d2 = dr * dr + dg * dg + db * db;
      if (d2 < kSpread * kSpread) score[i] *= double(d2) / double(kSpread * kSpread);
    }
  }
  return table;
}

// Median cut: the box with the largest squared error is cut across its widest-spread axis at the
// pixel median, until there are `colors` boxes or none can be cut.
struct Box {
  size_t begin, end;
  uint64_t n;
  double sum[3];
  double error[3];  // squared error along each axis
  double total() const { return error[0] + error[1] + error[2]; }
};

Box MakeBox(const std::vector<Bin>& bins, size_t begin, size_t end) {
  Box box{begin, end, 0, {0, 0, 0}, {0, 0, 0}};
  double sq[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    const Bin& b = bins[i];
    const double s[3] = {double(b.r), double(b.g), double(b.b)};
    box.n += b.n;
    for (int c = 0; c < 3; ++c) {
      box.sum[c] += s[c];
      sq[c] += s[c] * s[c] / double(b.n);  // the cell's pixels taken at their mean
    }
  }
  for (int c = 0; c < 3; ++c) box.error[c] = std::max(0.0, sq[c] - box.sum[c] * box.sum[c] / double(box.n));
  return box;
}

std::vector<Rgbq> MedianCutPalette(const Raster& src, int colors) {
  std::vector<Bin> bins = Histogram(src, 6);
  std::vector<Box> boxes{MakeBox(bins, 0, bins.size())};
  while (int(boxes.size()) < colors) {
    size_t pick = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].end - boxes[i].begin > 1 && boxes[i].total() > 0 && (pick == boxes.size() || boxes[i].total() > boxes[pick].total()))
        pick = i;
    if (pick == boxes.size()) break;
    const Box box = boxes[pick];
    const int axis = box.error[0] >= box.error[1] && box.error[0] >= box.error[2] ? 0 : box.error[1] >= box.error[2] ? 1 : 2;
    const int shift = 12 - 6 * axis;
    auto first = bins.begin() + ptrdiff_t(box.begin), last = bins.begin() + ptrdiff_t(box.end);
    std::sort(first, last, [shift](const Bin& a, const Bin& b) { return (a.key >> shift & 63) < (b.key >> shift & 63); });
    // The first cell at which half the box's pixels are passed; both halves keep at least one cell.
    uint64_t seen = 0;
    size_t cut = box.begin;
    while (cut < box.end - 1 && seen + bins[cut].n <= box.n / 2) seen += bins[cut++].n;
    cut = std::clamp(cut, box.begin + 1, box.end - 1);
    boxes[pick] = MakeBox(bins, box.begin, cut);
    boxes.push_back(MakeBox(bins, cut, box.end));
  }
  std::vector<Rgbq> table;
  for (const Box& b : boxes)
    table.push_back(Mean(b.n, uint64_t(b.sum[0]), uint64_t(b.sum[1]), uint64_t(b.sum[2])));
  return table;
}

// Median cut for diffused output: the boxes' means settled by two Lloyd steps, as the octree's are.
// Diffusion mixes neighbouring entries, so entries where the pixels are count more than the boxes'
// even split (3 dB blurred on a photograph). The plain reduction keeps its own table.
std::vector<Rgbq> MedianCutSettledPalette(const Raster& src, int colors) {
  std::vector<Rgbq> table = MedianCutPalette(src, colors);
  const std::vector<Bin> bins = Histogram(src, 6);
  for (int step = 0; step < 2; ++step) Refine(bins, &table);
  return table;
}

// Octree over the histogram cells (6 levels below the root). Leaves are merged into their parent
// where that adds the least squared error, until at most `colors` leaves remain; their means are
// the palette, settled by `steps` Lloyd steps.
std::vector<Rgbq> OctreePalette(const Raster& src, int colors, int steps) {
  constexpr int kLevels = 6;
  struct Node {
    int child[8];
    int parent;
    int children;
    bool leaf;
    uint64_t n, sum[3];
  };
  std::vector<Node> nodes;
  auto newNode = [&](int parent) {
    Node node{};
    std::fill(std::begin(node.child), std::end(node.child), -1);
    node.parent = parent;
    nodes.push_back(node);
    return int(nodes.size() - 1);
  };
  newNode(-1);
  const std::vector<Bin> bins = Histogram(src, kLevels);
  for (const Bin& b : bins) {
    int at = 0;
    for (int level = 0;; ++level) {
      Node& node = nodes[size_t(at)];
      node.n += b.n, node.sum[0] += b.r, node.sum[1] += b.g, node.sum[2] += b.b;
      if (level == kLevels) {
        node.leaf = true;
        break;
      }
      const int bit = kLevels - 1 - level;
      const int i = int((b.key >> (12 + bit) & 1) << 2 | (b.key >> (6 + bit) & 1) << 1 | (b.key >> bit & 1));
      if (node.child[i] < 0) {
        const int c = newNode(at);  // may move nodes
        nodes[size_t(at)].child[i] = c;
        ++nodes[size_t(at)].children;
      }
      at = nodes[size_t(at)].child[i];
    }
  }
  auto energy = [](const Node& node) {
    const double n = double(node.n);
    return (double(node.sum[0]) * double(node.sum[0]) + double(node.sum[1]) * double(node.sum[1]) +
            double(node.sum[2]) * double(node.sum[2])) / n;
  };
  auto reducible = [&](const Node& node) {
    if (node.leaf) return false;
    for (int c : node.child)
      if (c >= 0 && !nodes[size_t(c)].leaf) return false;
    return true;
  };
  auto cost = [&](const Node& node) {
    double e = 0;
    for (int c : node.child)
      if (c >= 0) e += energy(nodes[size_t(c)]);
    return e - energy(node);
  };
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (reducible(nodes[i])) queue.push({cost(nodes[i]), int(i)});
  size_t leaves = bins.size();
  while (leaves > size_t(colors) && !queue.empty()) {
    const int at = queue.top().second;
    queue.pop();
    Node& node = nodes[size_t(at)];
    node.leaf = true;
    leaves -= size_t(node.children - 1);
    if (node.parent >= 0 && reducible(nodes[size_t(node.parent)]))
      queue.push({cost(nodes[size_t(node.parent)]), node.parent});
  }
  std::vector<Rgbq> table;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& node = nodes[size_t(stack.back())];
    stack.pop_back();
    if (node.leaf) {
      table.push_back(Mean(node.n, node.sum[0], node.sum[1], node.sum[2]));
      continue;
    }
    for (int i = 7; i >= 0; --i)
      if (node.child[i] >= 0) stack.push_back(node.child[i]);
  }
  // The octree's cuts follow bit boundaries; Lloyd steps let the colours settle where the pixels are
  // (two give about 1 dB on photographs).
  for (int step = 0; step < steps; ++step) Refine(bins, &table);
  return table;
}

// The 16-colour octree for diffused output: sixteen entries lie far apart, so the table is settled
// further (the Lloyd steps run on until little moves, then the steps for diffusion).
std::vector<Rgbq> OctreeDiffusedPalette(const Raster& src, int colors, int* bound) {
  std::vector<Rgbq> table = OctreePalette(src, colors, 20);
  SettleForDiffusion(src, &table);
  *bound = kSettledBound;
  return table;
}

// `make(src, colors)` gives the table; a maker that also chooses the diffusion's error bound writes it
// to *bound (0: the table's own).
template <class Make>
int ReduceOptimised(const Raster& src, int bits, int colors, Dither dither, Make&& make, Raster* dst,
                    const int* bound = nullptr) {
  if (src.empty()) return kErrHandle;
  if ((bits != 4 && bits != 8) || src.bits() < bits || colors <= 0) return kErrColorDepth;
  colors = std::min(colors, PaletteEntries(bits));
  std::vector<uint32_t> distinct;
  std::vector<Rgbq> table;
  if (DistinctColors(src, colors, &distinct)) {
    for (uint32_t c : distinct) table.push_back(Rgbq{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  } else {
    table = make(src, colors);
  }
  if (table.empty()) return kErrColorDepth;
  return MapOntoTable(src, bits, table.data(), int(table.size()), dither, dst, bound ? *bound : 0);
}

}  // namespace

int ReducePopularity(const Raster& src, int colors, Dither dither, Raster* dst) {
  return ReduceOptimised(src, 8, colors, dither, PopularityPalette, dst);
}

int ReduceMedianCut(const Raster& src, int colors, Dither dither, Raster* dst) {
  return ReduceOptimised(src, 8, colors, dither, dither == Dither::kNone ? MedianCutPalette : MedianCutSettledPalette,
                         dst);
}

int ReduceOctreeOptimised(const Raster& src, int bits, int colors, Dither dither, Raster* dst) {
  if (bits != 4 || dither != Dither::kDiffusion)
    return ReduceOptimised(
        src, bits, colors, dither, [](const Raster& s, int n) { return OctreePalette(s, n, 2); }, dst);
  // 16 colours, diffused: the table and its error bound come together.
  int bound = 0;
  return ReduceOptimised(
      src, bits, colors, dither, [&](const Raster& s, int n) { return OctreeDiffusedPalette(s, n, &bound); }, dst,
      &bound);
}

}  // namespace imaging
