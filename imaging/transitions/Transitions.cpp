// The reveal geometry of the transitions: a pure function of effect, size and frame.
#include "imaging/Transitions.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "imaging/Status.h"

namespace imaging {

namespace {

constexpr int kFrames = 25;
constexpr int kFrameMs = 20;

// Start of part k of n equal parts of [0, extent).
int Part(int extent, int k, int n) { return int(int64_t(extent) * k / n); }

// Slat side for blinds and louvers: about a dozen slats across the picture.
int SlatSize(int extent) { return std::max(1, (extent + 11) / 12); }

// Block side for blocks and zig zag: about 24 blocks along the longer side, at least 8 pixels.
int BlockSize(int width, int height) { return std::max(8, (std::max(width, height) + 23) / 24); }

struct Grid {
  int side, cols, rows;
  int count() const { return cols * rows; }
};
Grid BlockGrid(int width, int height) {
  const int b = std::min({BlockSize(width, height), width, height});
  return {b, (width + b - 1) / b, (height + b - 1) / b};
}

Rect BlockRect(const Grid& g, int col, int row, int width, int height) {
  return {col * g.side, row * g.side, std::min(width, (col + 1) * g.side), std::min(height, (row + 1) * g.side)};
}

// A fixed scattered order of n blocks (Fisher-Yates with a fixed linear congruential sequence), so
// the same picture size always gives the same frames.
std::vector<int> ScatteredOrder(int n) {
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  uint32_t state = 0x2545F491u ^ uint32_t(n);
  for (int i = n - 1; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    std::swap(order[size_t(i)], order[size_t((state >> 8) % uint32_t(i + 1))]);
  }
  return order;
}

// The span [lo, hi) of a centred interval k/n of the way open.
void Centred(int extent, int k, int n, int* lo, int* hi) {
  const int open = Part(extent, k, n);
  *lo = (extent - open) / 2;
  *hi = *lo + open;
}

bool Known(int effect) { return effect >= kTopWipe && effect <= kZigZag; }

}  // namespace

int TransitionFrameMs() { return kFrameMs; }

int TransitionFrameCount(int effect, int width, int height) {
  if (!Known(effect) || width <= 0 || height <= 0) return 0;
  int most = kFrames;
  switch (effect) {
    case kTopWipe:
    case kBottomWipe: most = height; break;
    case kLeftWipe:
    case kRightWipe: most = width; break;
    case kBlinds: most = SlatSize(height); break;
    case kLouvers: most = SlatSize(width); break;
    case kBlocks:
    case kZigZag: most = BlockGrid(width, height).count(); break;
    case kCenter: most = (height + 1) / 2; break;
    case kSquareOut: most = (std::max(width, height) + 1) / 2; break;
  }
  return std::clamp(most, 1, kFrames);
}

int TransitionFrame(int effect, int width, int height, int frame, std::vector<Rect>* revealed) {
  const int n = TransitionFrameCount(effect, width, height);
  if (n == 0 || frame < 0 || frame >= n || !revealed) return kErrCorrupt;
  std::vector<Rect>& out = *revealed;
  out.clear();
  auto add = [&](int l, int t, int r, int b) {
    if (l < r && t < b) out.push_back({l, t, r, b});
  };
  switch (effect) {
    case kTopWipe: add(0, Part(height, frame, n), width, Part(height, frame + 1, n)); break;
    case kBottomWipe:
      add(0, height - Part(height, frame + 1, n), width, height - Part(height, frame, n));
      break;
    case kLeftWipe: add(Part(width, frame, n), 0, Part(width, frame + 1, n), height); break;
    case kRightWipe: add(width - Part(width, frame + 1, n), 0, width - Part(width, frame, n), height); break;
    case kBlinds: {
      const int s = SlatSize(height);
      const int a = Part(s, frame, n), b = Part(s, frame + 1, n);
      for (int y = 0; y < height; y += s) add(0, y + a, width, std::min(height, y + b));
      break;
    }
    case kLouvers: {
      const int s = SlatSize(width);
      const int a = Part(s, frame, n), b = Part(s, frame + 1, n);
      for (int x = 0; x < width; x += s) add(x + a, 0, std::min(width, x + b), height);
      break;
    }
    case kBlocks:
    case kZigZag: {
      const Grid g = BlockGrid(width, height);
      const std::vector<int> order = effect == kBlocks ? ScatteredOrder(g.count()) : std::vector<int>();
      for (int k = Part(g.count(), frame, n); k < Part(g.count(), frame + 1, n); ++k) {
        const int block = effect == kBlocks ? order[size_t(k)] : k;
        const int row = block / g.cols;
        const int col = (effect == kZigZag && (row & 1)) ? g.cols - 1 - block % g.cols : block % g.cols;
        const Rect r = BlockRect(g, col, row, width, height);
        add(r.left, r.top, r.right, r.bottom);
      }
      break;
    }
    case kCenter: {
      int t0, b0, t1, b1;
      Centred(height, frame, n, &t0, &b0);
      Centred(height, frame + 1, n, &t1, &b1);
      if (t0 >= b0) {  // nothing open yet
        add(0, t1, width, b1);
      } else {
        add(0, t1, width, t0);
        add(0, b0, width, b1);
      }
      break;
    }
    case kSquareOut: {
      // The ring between this frame's rectangle and the last one, as up to four bands.
      int l0, r0, t0, b0, l1, r1, t1, b1;
      Centred(width, frame, n, &l0, &r0);
      Centred(height, frame, n, &t0, &b0);
      Centred(width, frame + 1, n, &l1, &r1);
      Centred(height, frame + 1, n, &t1, &b1);
      if (l0 >= r0 || t0 >= b0) {
        add(l1, t1, r1, b1);
      } else {
        add(l1, t1, r1, t0);
        add(l1, b0, r1, b1);
        add(l1, t0, l0, b0);
        add(r0, t0, r1, b0);
      }
      break;
    }
  }
  return kOk;
}

}  // namespace imaging
