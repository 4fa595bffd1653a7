// ZSoft PaintBrush PCX (format 2) and the multi-page DCX container (format 11, first page read).
// Reads 1 to 4 bits in one or several planes, 8 bits with the 256-colour trailer, 24 bits in three
// planes; writes 1 bit, 4 bits (four 1-bit planes), 8 and 24 bits, RLE encoded.
#include <algorithm>

#include "imaging/codecs/RowKernels.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr int kDcxMaxPages = 1023;

struct PcxHeader {
  int version = 0;
  int encoding = 0;
  int bitsPerPlane = 0;
  int planes = 0;
  int width = 0, height = 0;
  size_t bytesPerLine = 0;
  uint8_t colormap[48] = {};
  int outBits = 0;  // depth of the decoded raster
};

int ParseHeader(ByteView data, PcxHeader* h) {
  ByteReader in(data);
  if (in.u8() != 0x0A) return kErrFormat;
  h->version = in.u8();
  h->encoding = in.u8();
  h->bitsPerPlane = in.u8();
  const int xmin = in.u16le(), ymin = in.u16le(), xmax = in.u16le(), ymax = in.u16le();
  in.skip(4);
  in.read(h->colormap, 48);
  in.skip(1);
  h->planes = in.u8();
  h->bytesPerLine = in.u16le();
  if (!in.ok()) return kErrFormat;
  if (h->version > 5 || h->version == 1 || h->encoding > 1) return kErrFormat;
  const int bpp = h->bitsPerPlane, planes = h->planes;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return kErrFormat;
  if (planes < 1 || planes > 4) return kErrFormat;
  if (xmax < xmin || ymax < ymin) return kErrCorrupt;
  h->width = xmax - xmin + 1;
  h->height = ymax - ymin + 1;
  if (bpp == 8) {
    if (planes == 2) return kErrColorDepth;
    h->outBits = planes == 1 ? 8 : 24;
  } else {
    if (bpp * planes > 4) return kErrColorDepth;
    h->outBits = bpp * planes == 1 ? 1 : 4;
  }
  if (h->bytesPerLine < (size_t(h->width) * bpp + 7) / 8) return kErrCorrupt;
  return CheckImageSize(h->width, h->height, h->outBits);
}

// The PCX data: the file itself, or the first page of a DCX.
ByteView PcxData(ByteView data, int* format) {
  ByteReader in(data);
  if (in.u32le() == kDcxMagic) {
    if (format) *format = 11;
    const uint32_t first = in.u32le();
    const uint32_t second = in.u32le();
    if (!in.ok() || first < 8 || first >= data.size()) return {};
    // The page ends where the next one starts, so an 8-bit page finds its own palette trailer.
    if (second > first && second <= data.size()) return data.subspan(first, second - first);
    return data.subspan(first);
  }
  if (format) *format = 2;
  return data;
}

int Identify(ByteView data) {
  int format = -1;
  ByteView pcx = PcxData(data, &format);
  PcxHeader h;
  if (pcx.size() < kHeaderSize) return -1;
  const int s = ParseHeader(pcx, &h);
  return s == kErrFormat ? -1 : format;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  ByteView pcx = PcxData(data, nullptr);
  if (pcx.empty()) return kErrCorrupt;
  PcxHeader h;
  if (int s = ParseHeader(pcx, &h); s < 0) return s;
  info->width = h.width;
  info->height = h.height;
  info->bits = h.outBits;
  return kOk;
}

// Scan-line decoder, RLE or plain. A run may continue into the next plane or line (some writers do
// that), so the open run is carried over; it never writes past the line buffer's room.
class RleLines {
 public:
  RleLines(ByteView data, bool encoded) : data_(data), encoded_(encoded) {}
  // Fills `line` (n bytes and 64 of room past them); false when the data ends before the line is complete.
  bool next(uint8_t* line, size_t n) {
    if (encoded_) return DecodePcxLine(data_.data(), data_.size(), &state_, line, n);
    if (data_.size() - state_.pos < n) return false;
    std::memcpy(line, data_.data() + state_.pos, n);
    state_.pos += n;
    return true;
  }

 private:
  ByteView data_;
  bool encoded_;
  PcxRunState state_;
};

// The default 16-colour EGA palette, for files that leave the header palette empty.
constexpr uint8_t kEgaPalette[48] = {0,   0,   0,   0,   0,   170, 0,   170, 0,   0,   170, 170, 170, 0,   0,   170,
                                     0,   170, 170, 85,  0,   170, 170, 170, 85,  85,  85,  85,  85,  255, 85,  255,
                                     85,  85,  255, 255, 255, 85,  85,  255, 85,  255, 255, 255, 85,  255, 255, 255};

// The rows of a PCX picture, from the top. A cut stream keeps the rows that were complete; the rest
// come out zero.
class PcxRows : public RowSource {
 public:
  explicit PcxRows(ByteView data) : data_(data), rle_(ByteView(), false) {}

  int open() {
    if (int s = ParseHeader(data_, &h_); s < 0) return s;
    width = h_.width, height = h_.height, bits = h_.outBits;
    order = RowOrder::kTopDown;
    if (bits == 1 || bits == 4) {
      const uint8_t* map = h_.colormap;
      bool empty = true;
      for (int i = 0; i < (bits == 1 ? 6 : 48); ++i) empty = empty && map[i] == 0;
      if (bits == 1 && (empty || std::equal(map, map + 3, map + 3))) {
        SetColor(palette, 0, 0, 0, 0);
        SetColor(palette, 1, 255, 255, 255);
      } else {
        if (empty) map = kEgaPalette;
        for (int i = 0; i < PaletteEntries(bits); ++i) SetColor(palette, i, map[3 * i], map[3 * i + 1], map[3 * i + 2]);
      }
    } else if (bits == 8) {
      const size_t n = data_.size();
      if (n >= kHeaderSize + 769 && data_[n - 769] == 0x0C) {
        const uint8_t* p = data_.data() + n - 768;
        for (int i = 0; i < 256; ++i) SetColor(palette, i, p[3 * i], p[3 * i + 1], p[3 * i + 2]);
      } else {
        SetGreyPalette(palette, 256);
      }
    }
    lineBytes_ = h_.bytesPerLine * size_t(h_.planes);
    // Too short for the declared rows, stored or at their most compressed: refuse before allocating.
    const uint64_t all = uint64_t(lineBytes_) * uint64_t(height);
    const uint64_t least = h_.encoding == 1 ? LeastRunBytes(all, kPcxRunBytes, kPcxRunMax) : all;
    if (data_.size() < kHeaderSize) return kErrCorrupt;
    if (int s = CheckDataHolds(data_.size() - kHeaderSize, least); s < 0) return s;
    line_.resize(lineBytes_ + 64);
    rle_ = RleLines(data_.subspan(kHeaderSize), h_.encoding == 1);
    return kOk;
  }

  int read(int y0, int y1, uint8_t* band, size_t stride) override {
    const size_t bpl = h_.bytesPerLine;
    const int w = h_.width;
    const size_t used = (size_t(w) * size_t(bits) + 7) / 8;
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = band + size_t(y1 - 1 - y) * stride;
      if (!cut_ && !rle_.next(line_.data(), lineBytes_)) {
        if (y == 0) return kErrCorrupt;
        cut_ = truncated = true;
      }
      if (cut_) {
        std::memset(d, 0, stride);
        continue;
      }
      const uint8_t* line = line_.data();
      if (h_.planes == 1 && (h_.bitsPerPlane == 8 || h_.bitsPerPlane == bits)) {
        std::memcpy(d, line, std::min(stride, used));
      } else if (bits == 24) {
        const uint8_t *rp = line, *gp = rp + bpl, *bp = gp + bpl;
        InterleavePlanes(bp, gp, rp, d, size_t(w));
      } else if (h_.bitsPerPlane == 1) {
        // Planes of one bit each: plane p gives bit p of the index.
        std::memset(d, 0, stride);
        for (int x = 0; x < w; ++x) {
          const size_t byte = size_t(x >> 3);
          const int shift = 7 - (x & 7);
          int v = 0;
          for (int p = 0; p < h_.planes; ++p) v |= ((line[p * bpl + byte] >> shift) & 1) << p;
          d[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
        }
      } else {
        // 2-bit pixels in one or two planes.
        std::memset(d, 0, stride);
        const int bpp = h_.bitsPerPlane;
        const int mask = (1 << bpp) - 1;
        for (int x = 0; x < w; ++x) {
          const int bit = x * bpp;
          int v = 0;
          for (int p = 0; p < h_.planes; ++p)
            v |= ((line[p * bpl + size_t(bit >> 3)] >> (8 - bpp - (bit & 7))) & mask) << (p * bpp);
          d[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
        }
      }
      if (used < stride) std::memset(d + used, 0, stride - used);
    }
    return kOk;
  }

 private:
  ByteView data_;
  PcxHeader h_;
  RleLines rle_;
  size_t lineBytes_ = 0;
  Bytes line_;
  bool cut_ = false;
};

int OpenRows(ByteView data, const DecodeOptions&, std::unique_ptr<RowSource>* out) {
  ByteView pcx = PcxData(data, nullptr);
  if (pcx.size() < kHeaderSize) return kErrCorrupt;
  return OpenSource<PcxRows>(out, pcx);
}

template <class Image>
int EncodeTo(const Image& img, const EncodeOptions&, ChunkedOutput& out) {
  const int w = img.width(), hgt = img.height(), bits = img.bits();
  const int planes = bits == 24 ? 3 : bits == 4 ? 4 : 1;
  const int bpp = bits == 24 ? 8 : bits == 4 ? 1 : bits;
  size_t bpl = (size_t(w) * bpp + 7) / 8;
  bpl += bpl & 1;  // lines are an even number of bytes
  if (w > 65535 || hgt > 65535) return kErrFormat;

  Bytes head;
  ByteWriter wr(&head);
  wr.u8(0x0A);
  wr.u8(5);
  wr.u8(1);
  wr.u8(uint8_t(bpp));
  wr.u16le(0), wr.u16le(0), wr.u16le(uint16_t(w - 1)), wr.u16le(uint16_t(hgt - 1));
  wr.u16le(72), wr.u16le(72);
  uint8_t map[48] = {};
  for (int i = 0; i < std::min(img.colors(), 16); ++i) {
    const Rgbq c = img.palette()[i];
    map[3 * i] = c.red, map[3 * i + 1] = c.green, map[3 * i + 2] = c.blue;
  }
  wr.bytes(map, 48);
  wr.u8(0);
  wr.u8(uint8_t(planes));
  wr.u16le(uint16_t(bpl));
  wr.u16le(1);  // colour palette
  wr.u16le(0), wr.u16le(0);
  wr.fill(0, 54);
  out.bytes(head.data(), head.size());

  Bytes line(bpl * size_t(planes));
  for (int y = 0; y < hgt; ++y) {
    const uint8_t* s = img.row(y);
    if (planes == 1) {
      std::memcpy(line.data(), s, (size_t(w) * bpp + 7) / 8);
    } else if (bits == 24) {
      uint8_t *rp = line.data(), *gp = rp + bpl, *bp = gp + bpl;
      SplitPlanes(s, bp, gp, rp, size_t(w));
    } else {
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < w; ++x) {
        const int v = (x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4;
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        for (int p = 0; p < 4; ++p)
          if (v >> p & 1) line[size_t(p) * bpl + size_t(x >> 3)] |= bit;
      }
    }
    uint8_t* end = out.room(2 * line.size() + 64);
    for (int p = 0; p < planes; ++p) end = EncodePcxPlane(line.data() + size_t(p) * bpl, bpl, end);
    out.commit(end);
  }
  if (bits == 8) {
    uint8_t* d = out.room(769);
    *d++ = 0x0C;
    for (int i = 0; i < 256; ++i, d += 3) {
      const Rgbq c = img.palette()[i];
      d[0] = c.red, d[1] = c.green, d[2] = c.blue;
    }
    out.commit(d);
  }
  return out.finish();
}

}  // namespace

extern const Reader kPcxReader{"PCX", 1, Identify, ReadHeader, DecodeThroughRows<OpenRows>, OpenRows};
extern const Writer kPcxWriter{2, ChunkedWriter<EncodeTo<Raster>>::Encode, ChunkedWriter<EncodeTo<Raster>>::Write,
                               StreamThrough<EncodeTo<BandedImage>>, RowOrder::kTopDown};

}  // namespace imaging
