// Shared steps of the HEIF, AVIF and JPEG XL codecs: which ISO media file a file is, how many threads
// their decoders may use, and alpha flattened onto white.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

// kFormatAvif for an ftyp box naming avif/avis, kFormatHeif for an HEVC brand (heic heix hevc heim
// heis hevx hevm hevs) or an image-collection brand (mif1 msf1) whose items are HEVC; -1 otherwise.
int IsoMediaFormat(ByteView data);

// Worker threads for a codec's decode or encode: the cores the process may use, at least 1.
int CodecThreads();
// Sets the count instead (0: the cores again), for callers that run many decodes side by side.
void SetCodecThreads(int threads);

// The Exif orientation (1 to 8) of an item's irot `angle` (quarter turns anticlockwise, applied
// first) and imir `mode` (0: top and bottom exchanged, 1: left and right; negative: none).
int AvifOrientation(int angle, int mode);

// A colour over white by its 8-bit alpha, as the PNG and WebP readers flatten.
inline uint8_t OverWhite(int c, int a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

// One row of RGB or RGBA bytes (channels 3 or 4, the codecs' order) into a 24-bit image row (BGR) of
// `rowBytes`, its padding cleared (for uncleared images).
inline void RgbRowToBgr(const uint8_t* s, uint8_t* d, int width, int channels, size_t rowBytes) {
  std::memset(d + size_t(width) * 3, 0, rowBytes - size_t(width) * 3);
  if (channels == 4) {
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      const int a = s[3];
      d[0] = OverWhite(s[2], a), d[1] = OverWhite(s[1], a), d[2] = OverWhite(s[0], a);
    }
  } else {
    for (int x = 0; x < width; ++x, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
  }
}

}  // namespace imaging
