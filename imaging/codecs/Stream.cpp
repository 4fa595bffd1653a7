// Row sources: the full decode over them, and the band window the streaming writers read through.
#include <atomic>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {
// A band of about this size stays in the cache together with the writer's output buffer.
std::atomic<size_t> g_bandBytes{size_t(256) << 10};
}  // namespace

void SetBandBytes(size_t bytes) { g_bandBytes = bytes > 0 ? bytes : size_t(256) << 10; }

int DecodeRows(RowSource& source, Raster* out) {
  Raster r;
  if (int s = Raster::CreateUncleared(source.width, source.height, source.bits, &r); s < 0) return s;
  std::copy(source.palette, source.palette + r.colors(), r.palette());
  if (int s = source.read(0, source.height, r.pixels(), r.stride()); s < 0) return s;
  *out = std::move(r);
  return source.truncated ? kPartial : kOk;
}

BandedImage::BandedImage(RowSource& source)
    : source_(source),
      stride_(RowBytes(source.width, source.bits)),
      bandRows_(int(std::clamp<size_t>(g_bandBytes.load() / std::max<size_t>(stride_, 1), 1,
                                       size_t(source.height)))) {
  band_.resize(stride_ * size_t(bandRows_));
}

const uint8_t* BandedImage::row(int y) const {
  if (y < y0_ || y >= y1_) {
    // The band that goes on from y in the direction of travel.
    const int h = source_.height;
    const bool first = y1_ == 0;
    // The first band runs upwards when the bottom row is asked for first.
    const bool down = first ? y != h - 1 || h == 1 : y >= y1_;
    const int a = down ? y : std::max(0, y + 1 - bandRows_);
    const int b = down ? std::min(h, y + bandRows_) : y + 1;
    // A sequential source only gives the band next to its last one.
    const bool fits = source_.order == RowOrder::kAny ||
                      (source_.order == RowOrder::kTopDown && a == (first ? 0 : y1_)) ||
                      (source_.order == RowOrder::kBottomUp && b == (first ? h : y0_));
    y0_ = a, y1_ = b;
    const int s = fits ? source_.read(a, b, band_.data(), stride_) : kErrFormat;
    if (s < 0) {
      if (source_.failure == kOk) source_.failure = s;
      std::fill(band_.begin(), band_.end(), uint8_t(0));
    }
  }
  return band_.data() + size_t(y1_ - 1 - y) * stride_;
}

}  // namespace imaging
