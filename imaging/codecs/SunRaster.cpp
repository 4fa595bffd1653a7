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

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  SunHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  // Not even one row: refuse before allocating the picture.
  if (h.type != kByteEncoded && data.size() - kHeaderSize - h.mapLength < h.lineBytes) return kErrCorrupt;
  Raster r;
  if (int s = Raster::Create(h.width, h.height, h.outBits, &r); s < 0) return s;

  // Colour map: all reds, then all greens, then all blues.
  const uint8_t* map = data.data() + kHeaderSize;
  const size_t entries = h.mapType == kEqualRgb ? h.mapLength / 3 : 0;
  if (h.outBits <= 8) {
    if (entries > 0) {
      for (size_t i = 0; i < entries && i < size_t(r.colors()); ++i)
        r.setColor(int(i), map[i], map[entries + i], map[2 * entries + i]);
    } else if (h.outBits == 1) {
      r.setColor(0, 255, 255, 255);  // without a map a set bit is black
      r.setColor(1, 0, 0, 0);
    } else {
      r.setGreyPalette();
    }
  }
  const bool mapped24 = h.outBits == 24 && entries == 256;  // deep pixels through a map: rare but legal

  ByteView pixels = data.subspan(kHeaderSize + h.mapLength);
  ByteRuns runs(pixels);
  const bool encoded = h.type == kByteEncoded;
  const bool rgbOrder = h.type == kRgb;
  Bytes line(h.lineBytes);
  size_t pos = 0;
  const int w = h.width;
  for (int y = 0; y < h.height; ++y) {
    const uint8_t* s;
    if (encoded) {
      if (!runs.next(line.data(), h.lineBytes)) {
        if (y == 0) return kErrCorrupt;
        break;
      }
      s = line.data();
    } else {
      if (pixels.size() - pos < h.lineBytes) {
        if (y == 0) return kErrCorrupt;
        break;  // a cut file keeps its complete rows
      }
      s = pixels.data() + pos;
      pos += h.lineBytes;
    }
    uint8_t* d = r.row(y);
    if (h.outBits <= 8) {
      std::memcpy(d, s, std::min(h.lineBytes, r.stride()));
      continue;
    }
    if (h.depth == 24 && !rgbOrder && !mapped24) {
      std::memcpy(d, s, size_t(w) * 3);  // blue, green, red: our own order
      continue;
    }
    if (h.depth == 24 && rgbOrder && !mapped24) {
      SwapRedBlue(s, d, size_t(w));
      continue;
    }
    const int step = h.depth / 8;
    const int skip = step == 4 ? 1 : 0;  // 32-bit pixels lead with a pad byte
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = s + x * step + skip;
      uint8_t b = p[0], g = p[1], rr = p[2];
      if (rgbOrder) std::swap(b, rr);
      if (mapped24) {
        b = map[2 * 256 + b], g = map[256 + g], rr = map[rr];
      }
      d[3 * x] = b;
      d[3 * x + 1] = g;
      d[3 * x + 2] = rr;
    }
  }
  *out = std::move(r);
  return kOk;
}

// The header and colour map; gives the row length and whether 1-bit rows go out inverted.
void EncodeHead(const Raster& img, Bytes* out, size_t* lineBytesOut, bool* invertOut) {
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
void EncodeRows(const Raster& img, size_t lineBytes, bool invert, int y0, int y1, uint8_t* d) {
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
int WriteDirect(const Raster& img, const EncodeOptions&, int fd) {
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

extern const Reader kSunRasterReader{"Sun Raster", 0, Identify, ReadHeader, Decode};
extern const Writer kSunRasterWriter{37, Encode, WriteDirect};

}  // namespace imaging
