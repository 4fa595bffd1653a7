// The logical palette of an image: its own colour table, or a fixed palette for deep images.
#include <cmath>

#include "imaging/Display.h"

namespace imaging {

namespace {

// The 6 x 6 x 6 cube (levels 0, 51, ..., 255, blue fastest) and 40 greys spread between the cube's
// six, so deep pictures dither well on it and grey ramps stay smooth.
void FixedPalette(Rgbq out[256]) {
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) out[n++] = Rgbq{uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0};
  // Eight greys inside each of the cube's five grey intervals, evenly spaced.
  for (int step = 0; step < 5; ++step)
    for (int k = 1; k <= 8; ++k) {
      const uint8_t v = uint8_t(std::lround(51.0 * step + 51.0 * k / 9));
      out[n++] = Rgbq{v, v, v, 0};
    }
}

}  // namespace

int MakeLogicalPalette(const Raster& image, Rgbq out[256], int* count) {
  if (image.empty()) return kErrHandle;
  if (!IsSupportedDepth(image.bits())) return kErrColorDepth;
  if (image.colors() > 0) {
    for (int i = 0; i < image.colors(); ++i) out[i] = Rgbq{image.palette()[i].blue, image.palette()[i].green,
                                                         image.palette()[i].red, 0};
    if (count) *count = image.colors();
    return kOk;
  }
  FixedPalette(out);
  if (count) *count = 256;
  return kOk;
}

int MakeLogicalPalette(Handle h, Rgbq out[256], int* count) {  // 86
  const Raster* r = RasterOf(h);
  if (!r || !out) return kErrHandle;
  return MakeLogicalPalette(*r, out, count);
}

}  // namespace imaging
