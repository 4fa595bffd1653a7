// Shared steps of the HEIF, AVIF and JPEG XL codecs: which ISO media file a file is, its items, how
// many threads their decoders may use, and alpha flattened onto white.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

// kFormatAvif for an ftyp box naming avif/avis, kFormatHeif for an HEVC brand (heic heix hevc heim
// heis hevx hevm hevs) or an image-collection brand (mif1 msf1) whose items are HEVC; -1 otherwise.
int IsoMediaFormat(ByteView data);

// An item of the file's meta box, as far as a reader checks it before its library decodes: what the
// item is, the size its ispe declares, its codec's configuration and the places of its data.
struct IsoItem {
  uint32_t id = 0;
  std::string_view type;           // "av01", "hvc1", "grid", ...
  uint32_t width = 0, height = 0;  // from its ispe; 0 when it has none
  ByteView config;                 // the payload of its av1C or hvcC property
  std::vector<ByteView> extents;   // its data in order; empty when it lies outside the file
  std::vector<uint32_t> tiles;     // the items a derived item is made of (dimg)
  uint32_t auxiliaryOf = 0;        // the item it is an auxiliary picture of (auxl), as an alpha plane
};

struct IsoItems {
  uint32_t primary = 0;
  std::vector<IsoItem> items;
  const IsoItem* find(uint32_t id) const;
};

// The items of the file's top-level meta box (none without one); false where its boxes overrun.
bool ReadIsoItems(ByteView data, IsoItems* out);

// The first `n` bytes of an item's data (fewer when it holds fewer), its extents joined.
Bytes ItemHead(const IsoItem& item, size_t n);

// The width and height an item's coded data makes (from its data and configuration); false when they
// do not say it.
using CodedSize = bool (*)(const IsoItem& item, uint32_t* width, uint32_t* height);

// kErrCorrupt when the file's primary picture declares more than its coded data makes, checked before
// a library allocates by the declaration: an item of `codedType` (the primary, a grid's tile or an
// alpha plane of either) whose ispe exceeds its coded size, or a grid larger than its tiles cover.
// With `turnedSizes` an ispe may also name the coded size turned a quarter, as libheif's own writer
// records a turned item. A file without a primary item passes (a sequence is read from its tracks).
int CheckItemsHoldTheirSize(ByteView data, std::string_view codedType, CodedSize codedSize, bool turnedSizes);

// Bits of a codec's header (an AV1 sequence or frame header, an HEVC parameter set), most significant
// first; reads past the end give 0 and fail.
class HeaderBits {
 public:
  explicit HeaderBits(ByteView data) : data_(data) {}
  uint32_t operator()(int n) {
    uint32_t v = 0;
    for (; n > 0; --n, ++pos_) {
      if (pos_ >= data_.size() * 8) return ok_ = false, 0;
      v = v << 1 | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1);
    }
    return v;
  }
  // An Exp-Golomb number (AV1's uvlc, HEVC's ue(v)).
  uint32_t expGolomb() {
    int zeros = 0;
    while (ok_ && !(*this)(1)) ++zeros;
    if (zeros >= 32) return ok_ = false, 0;
    return (1u << zeros) - 1 + (*this)(zeros);
  }
  bool ok() const { return ok_; }

 private:
  ByteView data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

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
