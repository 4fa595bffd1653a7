// Sun Raster (format 37): 1, 8, 24 and 32 bits, standard, byte-encoded (RLE) and RGB-order files,
// with or without a colour map. Writes 1, 8 and 24 bits as standard files.
#include <algorithm>

#include "imaging/codecs/RowKernels.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr uint32_t kMagic = 0x59A66A95;
constexpr size_t kHeaderSize = 32;
constexpr uint32_t kOld = 0, kStandard = 1, kByteEncoded = 2, kRgb = 3;
constexpr uint32_t kNoMap = 0, kEqualRgb = 1, kRawMap = 2;

struct SunHeader {
  int width = 0, height = 0, depth = 0;
  uint32_t length = 0, type = 0, mapType = 0, mapLength = 0;
  int outBits = 0;
  size_t lineBytes = 0;  // rows are padded to 16 bits
};

int ParseHeader(ByteView data, SunHeader* h) {
  ByteReader in(data);
  if (in.u32be() != kMagic) return kErrFormat;
  const uint32_t w = in.u32be(), hg = in.u32be(), d = in.u32be();
  h->length = in.u32be();
  h->type = in.u32be();
  h->mapType = in.u32be();
  h->mapLength = in.u32be();
  if (!in.ok()) return kErrCorrupt;
  if (w == 0 || hg == 0 || w > uint32_t(kMaxSide) || hg > uint32_t(kMaxSide)) return kErrCorrupt;
  h->width = int(w), h->height = int(hg), h->depth = int(d);
  if (d != 1 && d != 8 && d != 24 && d != 32) return kErrColorDepth;
  if (h->type > kRgb) return kErrFormat;
  if (h->mapType > kRawMap) return kErrFormat;
  if (h->mapLength > data.size() - kHeaderSize) return kErrCorrupt;
  if (h->mapType == kEqualRgb && (h->mapLength % 3 != 0)) return kErrCorrupt;
  h->outBits = d == 1 ? 1 : d == 8 ? 8 : 24;
  h->lineBytes = (size_t(w) * d + 15) / 16 * 2;
  return CheckImageSize(h->width, h->height, h->outBits);
}

int Identify(ByteView data) {
  return data.size() >= 4 && data[0] == 0x59 && data[1] == 0xA6 && data[2] == 0x6A && data[3] == 0x95 ? 37 : -1;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  SunHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = h.width;
  info->height = h.height;
  info->bits = h.outBits;
  return kOk;
}

// Expands the 0x80 escape coding line by line: 0x80 0 is one 0x80, 0x80 n v is n + 1 copies of v.
class ByteRuns {
 public:
  explicit ByteRuns(ByteView data) : data_(data) {}
  bool next(uint8_t* line, size_t n) {
    const uint8_t* p = data_.data();
    const size_t end = data_.size();
    size_t i = 0;
    while (i < n) {
      if (left_) {
        const size_t k = std::min(left_, n - i);
        std::memset(line + i, value_, k);
        i += k;
        left_ -= k;
        continue;
      }
      while (i < n && pos_ < end && p[pos_] != 0x80) line[i++] = p[pos_++];
      if (i == n) break;
      if (pos_ + 1 >= end) return false;
      const uint8_t count = p[pos_ + 1];
      if (count == 0) {
        line[i++] = 0x80;
        pos_ += 2;
        continue;
      }
      if (pos_ + 2 >= end) return false;
      value_ = p[pos_ + 2];
      left_ = size_t(count) + 1;
      pos_ += 3;
    }
    return true;
  }

 private:
  ByteView data_;
  size_t pos_ = 0;
  size_t left_ = 0;
  uint8_t value_ = 0;
};

// The rows of a Sun raster, from the top: plain rows at fixed places, encoded ones in order. A cut file
// is refused unless its rows are
// at their most compressed; an encoded one that ends early keeps its complete rows and says so.
class SunRows : public RowSource {
 public:
  explicit SunRows(ByteView data) : data_(data), runs_(ByteView()) {}

  int open() {
    if (int s = ParseHeader(data_, &h_); s < 0) return s;
    // Too short for the declared rows, stored or at their most compressed: refuse before allocating.
    const uint64_t held = data_.size() - kHeaderSize - h_.mapLength, all = uint64_t(h_.lineBytes) * h_.height;
    const uint64_t least = h_.type == kByteEncoded ? (all + kSunRunMax - 1) / kSunRunMax * kSunRunBytes : all;
    if (int s = CheckDataHolds(held, least); s < 0) return s;
    width = h_.width, height = h_.height, bits = h_.outBits;
    // Colour map: all reds, then all greens, then all blues.
    map_ = data_.data() + kHeaderSize;
    const size_t entries = h_.mapType == kEqualRgb ? h_.mapLength / 3 : 0;
    if (bits <= 8) {
      if (entries > 0) {
        for (size_t i = 0; i < entries && i < size_t(PaletteEntries(bits)); ++i)
          SetColor(palette, int(i), map_[i], map_[entries + i], map_[2 * entries + i]);
      } else if (bits == 1) {
        SetColor(palette, 0, 255, 255, 255);  // without a map a set bit is black
        SetColor(palette, 1, 0, 0, 0);
      } else {
        SetGreyPalette(palette, 256);
      }
    }
    mapped24_ = bits == 24 && entries == 256;  // deep pixels through a map: rare but legal
    pixels_ = data_.subspan(kHeaderSize + h_.mapLength);
    encoded_ = h_.type == kByteEncoded;
    if (encoded_) {
      runs_ = ByteRuns(pixels_);
      line_.resize(h_.lineBytes);
    }
    order = encoded_ ? RowOrder::kTopDown : RowOrder::kAny;
    return kOk;
  }

  int read(int y0, int y1, uint8_t* band, size_t stride) override {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = band + size_t(y1 - 1 - y) * stride;
      const uint8_t* src = nullptr;
      if (!encoded_) {
        if (pixels_.size() / h_.lineBytes > size_t(y)) src = pixels_.data() + size_t(y) * h_.lineBytes;
      } else if (!cut_) {
        if (runs_.next(line_.data(), h_.lineBytes)) src = line_.data();
        else if (y == 0) return kErrCorrupt;
        else
          cut_ = truncated = true;
      }
      if (!src) {
        std::memset(d, 0, stride);
        continue;
      }
      const size_t used = ConvertRow(src, d, stride);
      if (used < stride) std::memset(d + used, 0, stride - used);
    }
    return kOk;
  }

 private:
  // One file row into the picture's form; the bytes it filled.
  size_t ConvertRow(const uint8_t* s, uint8_t* d, size_t stride) const {
    const int w = h_.width;
    const bool rgbOrder = h_.type == kRgb;
    if (bits <= 8) {
      const size_t n = std::min(h_.lineBytes, stride);
      std::memcpy(d, s, n);
      return n;
    }
    if (h_.depth == 24 && !rgbOrder && !mapped24_) {
      std::memcpy(d, s, size_t(w) * 3);  // blue, green, red: our own order
    } else if (h_.depth == 24 && rgbOrder && !mapped24_) {
      SwapRedBlue(s, d, size_t(w));
    } else {
      const int step = h_.depth / 8;
      const int skip = step == 4 ? 1 : 0;  // 32-bit pixels lead with a pad byte
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = s + x * step + skip;
        uint8_t b = p[0], g = p[1], rr = p[2];
        if (rgbOrder) std::swap(b, rr);
        if (mapped24_) {
          b = map_[2 * 256 + b], g = map_[256 + g], rr = map_[rr];
        }
        d[3 * x] = b;
        d[3 * x + 1] = g;
        d[3 * x + 2] = rr;
      }
    }
    return size_t(w) * 3;
  }

  ByteView data_;
  SunHeader h_;
  ByteRuns runs_;
  ByteView pixels_;
  const uint8_t* map_ = nullptr;
  bool mapped24_ = false, encoded_ = false, cut_ = false;
  Bytes line_;
};

int OpenRows(ByteView data, const DecodeOptions&, std::unique_ptr<RowSource>* out) {
  return OpenSource<SunRows>(out, data);
}

// The header and colour map; gives the row length and whether 1-bit rows go out inverted.
template <class Image>
void EncodeHead(const Image& img, Bytes* out, size_t* lineBytesOut, bool* invertOut) {
  const int w = img.width(), hgt = img.height(), bits = img.bits();
  const size_t lineBytes = (size_t(w) * bits + 15) / 16 * 2;
  const size_t imageBytes = lineBytes * size_t(hgt);
  int colors = img.colors();
  // Black-and-white goes without a map, a set bit black, as Sun tools (and ImageMagick) expect;
  // other two-colour pictures keep their map.
  bool invert = false;
  if (bits == 1) {
    const Rgbq black{0, 0, 0, 0}, white{255, 255, 255, 0};
    const Rgbq c0 = img.palette()[0], c1 = img.palette()[1];
    if ((c0 == black && c1 == white) || (c0 == white && c1 == black)) {
      colors = 0;
      invert = c0 == black;
    }
  }
  ByteWriter wr(out);
  wr.u32be(kMagic);
  wr.u32be(uint32_t(w));
  wr.u32be(uint32_t(hgt));
  wr.u32be(uint32_t(bits));
  wr.u32be(uint32_t(imageBytes <= UINT32_MAX ? imageBytes : 0));
  wr.u32be(kStandard);
  wr.u32be(colors ? kEqualRgb : kNoMap);
  wr.u32be(uint32_t(colors * 3));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < colors; ++i) {
      const Rgbq q = img.palette()[i];
      wr.u8(c == 0 ? q.red : c == 1 ? q.green : q.blue);
    }
  *lineBytesOut = lineBytes;
  *invertOut = invert;
}

// Rows y0 to y1 (exclusive) in file form into d, lineBytes apart.
template <class Image>
void EncodeRows(const Image& img, size_t lineBytes, bool invert, int y0, int y1, uint8_t* d) {
  const int w = img.width(), bits = img.bits();
  for (int y = y0; y < y1; ++y, d += lineBytes) {
    const uint8_t* s = img.row(y);
    if (bits <= 8) {
      std::memcpy(d, s, lineBytes);  // the raster's rows are longer (padded to 4) or as long
      if (invert)
        for (size_t i = 0; i < lineBytes; ++i) d[i] = uint8_t(~d[i]);
      continue;
    }
    std::memcpy(d, s, size_t(w) * 3);  // standard 24-bit order is blue, green, red, as ours
    if (lineBytes > size_t(w) * 3) d[lineBytes - 1] = 0;
  }
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  size_t lineBytes = 0;
  bool invert = false;
  EncodeHead(img, out, &lineBytes, &invert);
  const size_t start = out->size();
  out->resize(start + lineBytes * size_t(img.height()));
  EncodeRows(img, lineBytes, invert, 0, img.height(), out->data() + start);
  return kOk;
}

// Straight to the file: the header, then the rows through a small staging buffer.
template <class Image>
int WriteDirect(const Image& img, const EncodeOptions&, int fd) {
  size_t lineBytes = 0;
  bool invert = false;
  Bytes head;
  EncodeHead(img, &head, &lineBytes, &invert);
  // Rows that go out as the raster holds them (no inversion, no pad byte to clear) need no copy.
  if (img.bits() <= 8 ? !invert : lineBytes == size_t(img.width()) * 3)
    return WriteHeadAndRasterRows(fd, head, img, lineBytes);
  return WriteHeadAndRows(fd, head, lineBytes, img.height(),
                          [&](int y0, int y1, uint8_t* d) { EncodeRows(img, lineBytes, invert, y0, y1, d); });
}

}  // namespace

extern const Reader kSunRasterReader{"Sun Raster", 0, Identify, ReadHeader, DecodeThroughRows<OpenRows>, OpenRows};
extern const Writer kSunRasterWriter{37, Encode, WriteDirect<Raster>, StreamDirect<WriteDirect<BandedImage>>,
                                     RowOrder::kTopDown};

}  // namespace imaging
