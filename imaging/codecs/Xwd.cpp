// X Window Dump (format 36), version 7: Z pixmaps of 1 to 32 bits per pixel and XY bitmaps of depth 1,
// headers in either byte order. Writes 1, 4 and 8 bits as pseudo-colour and 24 bits as true colour,
// with a big-endian header and Z-pixmap layout as X servers write them.
#include <algorithm>

#include "imaging/codecs/RowKernels.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr size_t kHeaderSize = 100;
constexpr uint32_t kVersion = 7;
constexpr uint32_t kXyBitmap = 0, kZPixmap = 2;
constexpr uint32_t kPseudoColor = 3, kTrueColor = 4, kDirectColor = 5;  // direct colour is read as true colour
constexpr size_t kColorSize = 12;

struct XwdHeader {
  bool bigHeader = true;
  uint32_t headerSize = 0, format = 0, depth = 0, width = 0, height = 0, xoffset = 0;
  uint32_t byteOrder = 0, bitmapUnit = 0, bitOrder = 0, pad = 0, bitsPerPixel = 0, bytesPerLine = 0;
  uint32_t visualClass = 0, masks[3] = {}, ncolors = 0;
  size_t colorOffset = 0, pixelOffset = 0;
  int outBits = 0;
};

uint32_t Get32(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int ParseHeader(ByteView data, XwdHeader* h) {
  if (data.size() < kHeaderSize) return kErrFormat;
  const uint8_t* p = data.data();
  if (Get32(p + 4, true) == kVersion) h->bigHeader = true;
  else if (Get32(p + 4, false) == kVersion) h->bigHeader = false;
  else return kErrFormat;
  uint32_t f[25];
  for (int i = 0; i < 25; ++i) f[i] = Get32(p + 4 * i, h->bigHeader);
  h->headerSize = f[0];
  h->format = f[2];
  h->depth = f[3];
  h->width = f[4];
  h->height = f[5];
  h->xoffset = f[6];
  h->byteOrder = f[7];
  h->bitmapUnit = f[8];
  h->bitOrder = f[9];
  h->pad = f[10];
  h->bitsPerPixel = f[11];
  h->bytesPerLine = f[12];
  h->visualClass = f[13];
  h->masks[0] = f[14], h->masks[1] = f[15], h->masks[2] = f[16];
  h->ncolors = f[19];
  if (h->headerSize < kHeaderSize || h->headerSize > data.size()) return kErrFormat;
  if (h->format != kZPixmap && h->format != kXyBitmap) return kErrFormat;
  if (h->byteOrder > 1 || h->bitOrder > 1) return kErrCorrupt;
  if (h->format == kXyBitmap) {
    if (h->depth != 1) return kErrColorDepth;
    h->bitsPerPixel = 1;
  }
  const uint32_t b = h->bitsPerPixel;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return kErrColorDepth;
  if (h->width == 0 || h->height == 0 || h->width > uint32_t(kMaxSide) || h->height > uint32_t(kMaxSide))
    return kErrCorrupt;
  if (h->xoffset > 31) return kErrCorrupt;
  if (uint64_t(h->bytesPerLine) * 8 < (uint64_t(h->width) + h->xoffset) * b) return kErrCorrupt;
  if (h->ncolors > 65536) return kErrCorrupt;
  h->colorOffset = h->headerSize;
  h->pixelOffset = h->colorOffset + size_t(h->ncolors) * kColorSize;
  if (h->pixelOffset > data.size()) return kErrCorrupt;
  const bool trueColour = (h->visualClass == kTrueColor || h->visualClass == kDirectColor) && b >= 8;
  h->outBits = (b >= 16 || (trueColour && h->ncolors == 0)) ? 24 : b;
  return CheckImageSize(h->width, h->height, h->outBits);
}

int Identify(ByteView data) {
  XwdHeader h;
  return ParseHeader(data, &h) == kErrFormat ? -1 : 36;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  XwdHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = int(h.width);
  info->height = int(h.height);
  info->bits = h.outBits;
  return kOk;
}

struct Channel {
  uint32_t mask = 0, shift = 0, bits = 0;
  uint8_t get(uint32_t v) const {
    const uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return uint8_t(c >> (bits - 8));
    if (bits == 0) return 0;
    return uint8_t((c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
  }
};

Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  while (mask && !(mask & 1)) mask >>= 1, ++c.shift;
  while (mask & 1) mask >>= 1, ++c.bits;
  return c;
}

// The rows of a dump, at fixed places. A cut file keeps its complete rows.
class XwdRows : public RowSource {
 public:
  explicit XwdRows(ByteView data) : data_(data) {}

  int open() {
    if (int s = ParseHeader(data_, &h_); s < 0) return s;
    // Raw rows: a file without all of them is refused before the picture is allocated.
    if (int s = CheckDataHolds(data_.size() - h_.pixelOffset, uint64_t(h_.bytesPerLine) * h_.height); s < 0) return s;
    width = int(h_.width), height = int(h_.height), bits = h_.outBits;
    order = RowOrder::kAny;
    // Colour records: the pixel value they stand for, then 16-bit red, green, blue.
    const bool big = h_.bigHeader;
    if (bits <= 8) {
      const int n = PaletteEntries(bits);
      if (h_.ncolors == 0) {
        SetGreyPalette(palette, n);
        if (bits == 1) SetColor(palette, 0, 255, 255, 255), SetColor(palette, 1, 0, 0, 0);  // a set bit is black
      }
      for (uint32_t i = 0; i < h_.ncolors; ++i) {
        const uint8_t* c = data_.data() + h_.colorOffset + i * kColorSize;
        const uint32_t value = Get32(c, big);
        // 16-bit samples scaled to 8 bits with rounding.
        const auto u16 = [&](int o) {
          const uint32_t v = big ? uint32_t(c[o]) << 8 | c[o + 1] : uint32_t(c[o + 1]) << 8 | c[o];
          return uint8_t((v * 255 + 32767) / 65535);
        };
        if (value < uint32_t(n)) palette[value] = Rgbq{u16(8), u16(6), u16(4), 0};
      }
    }
    const uint32_t b = h_.bitsPerPixel;
    for (int k = 0; k < 3; ++k) ch_[k] = MakeChannel(h_.masks[k]);
    // Byte offset of each channel inside a pixel when every mask is one whole byte, else -1.
    if ((b == 24 || b == 32) && bits == 24) {
      bool whole = true;
      int pos[3];
      for (int k = 0; k < 3; ++k) {
        whole = whole && ch_[k].bits == 8 && ch_[k].shift % 8 == 0 && ch_[k].shift + 8 <= b;
        pos[k] = bigPixels() ? int(b / 8) - 1 - int(ch_[k].shift / 8) : int(ch_[k].shift / 8);
      }
      if (whole) std::copy(pos, pos + 3, bytePos_);
    }
    pixels_ = data_.subspan(h_.pixelOffset);
    return kOk;
  }

  int read(int y0, int y1, uint8_t* band, size_t stride) override {
    const size_t bpl = h_.bytesPerLine;
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = band + size_t(y1 - 1 - y) * stride;
      if (pixels_.size() / bpl <= size_t(y)) {
        std::memset(d, 0, stride);
        continue;
      }
      const size_t used = ConvertRow(pixels_.data() + size_t(y) * bpl, d, stride);
      if (used < stride) std::memset(d + used, 0, stride - used);
    }
    return kOk;
  }

 private:
  bool bigPixels() const { return h_.byteOrder == 1; }

  // One file row into the picture's form; the bytes it filled from the row's start.
  size_t ConvertRow(const uint8_t* s, uint8_t* d, size_t stride) {
    const int w = int(h_.width);
    const uint32_t b = h_.bitsPerPixel;
    const size_t bpl = h_.bytesPerLine;
    const bool big = bigPixels();
    if (b == 1) {
      // Bits may come least significant first, and in swapped units of 16 or 32 bits.
      std::memset(d, 0, stride);
      unit_.assign(s, s + bpl);
      const uint32_t u = h_.bitmapUnit / 8;
      if ((u == 2 || u == 4) && big != (h_.bitOrder == 1) && bpl % u == 0)
        for (size_t i = 0; i < bpl; i += u)
          std::reverse(unit_.begin() + std::ptrdiff_t(i), unit_.begin() + std::ptrdiff_t(i + u));
      for (int x = 0; x < w; ++x) {
        const uint32_t bit = uint32_t(x) + h_.xoffset;
        const int v = h_.bitOrder == 1 ? (unit_[bit >> 3] >> (7 - (bit & 7))) & 1 : (unit_[bit >> 3] >> (bit & 7)) & 1;
        if (v) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
      return stride;
    }
    if (b == 4) {
      std::memset(d, 0, stride);
      for (int x = 0; x < w; ++x) {
        const uint32_t px = uint32_t(x) + h_.xoffset;
        const uint8_t byte = s[px >> 1];
        const int v = ((px & 1) == 0) == big ? byte >> 4 : byte & 0x0F;
        d[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
      }
      return stride;
    }
    if (b == 8 && bits == 8) {
      std::memcpy(d, s + h_.xoffset, size_t(w));
      return size_t(w);
    }
    const size_t step = b / 8;
    const uint8_t* p = s + size_t(h_.xoffset) * step;
    if (bytePos_[0] >= 0) {
      // Whole-byte channels (the usual 24- and 32-bit layouts): pick the bytes.
      const int ri = bytePos_[0], gi = bytePos_[1], bi = bytePos_[2];
      if (step == 3 && ri == 2 && gi == 1 && bi == 0) {
        std::memcpy(d, p, size_t(w) * 3);  // blue, green, red: our own order
      } else if (step == 3 && ri == 0 && gi == 1 && bi == 2) {
        SwapRedBlue(p, d, size_t(w));
      } else {
        for (int x = 0; x < w; ++x, p += step) {
          d[3 * x] = p[bi];
          d[3 * x + 1] = p[gi];
          d[3 * x + 2] = p[ri];
        }
      }
      return size_t(w) * 3;
    }
    for (int x = 0; x < w; ++x, p += step) {
      uint32_t v = 0;
      if (big)
        for (size_t k = 0; k < step; ++k) v = v << 8 | p[k];
      else
        for (size_t k = step; k-- > 0;) v = v << 8 | p[k];
      d[3 * x + 2] = ch_[0].get(v);
      d[3 * x + 1] = ch_[1].get(v);
      d[3 * x] = ch_[2].get(v);
    }
    return size_t(w) * 3;
  }

  ByteView data_;
  XwdHeader h_;
  ByteView pixels_;
  Channel ch_[3];
  int bytePos_[3] = {-1, -1, -1};
  Bytes unit_;
};

int OpenRows(ByteView data, const DecodeOptions&, std::unique_ptr<RowSource>* out) {
  return OpenSource<XwdRows>(out, data);
}

// The header, window name and colour map.
template <class Image>
void EncodeHead(const Image& img, Bytes* out) {
  const int w = img.width(), hgt = img.height(), bits = img.bits();
  const bool mapped = bits <= 8;
  const size_t bpl = img.stride();  // rows padded to 32 bits, as X pads them
  const int colors = img.colors();
  static const char kName[] = "tessaran";
  const uint32_t headerSize = uint32_t(kHeaderSize + sizeof kName);
  ByteWriter wr(out);
  const uint32_t f[25] = {headerSize,
                          kVersion,
                          kZPixmap,
                          uint32_t(bits),
                          uint32_t(w),
                          uint32_t(hgt),
                          0,
                          1,  // pixels most significant byte first
                          32,
                          1,  // bits most significant first
                          32,
                          uint32_t(bits),
                          uint32_t(bpl),
                          mapped ? kPseudoColor : kTrueColor,
                          mapped ? 0u : 0xFF0000u,
                          mapped ? 0u : 0x00FF00u,
                          mapped ? 0u : 0x0000FFu,
                          8,
                          uint32_t(mapped ? colors : 256),
                          uint32_t(colors),
                          uint32_t(w),
                          uint32_t(hgt),
                          0,
                          0,
                          0};
  for (uint32_t v : f) wr.u32be(v);
  wr.bytes(kName, sizeof kName);
  for (int i = 0; i < colors; ++i) {
    const Rgbq c = img.palette()[i];
    wr.u32be(uint32_t(i));
    wr.u16be(uint16_t(c.red * 257)), wr.u16be(uint16_t(c.green * 257)), wr.u16be(uint16_t(c.blue * 257));
    wr.u8(7);  // red, green and blue are valid
    wr.u8(0);
  }
}

// Rows y0 to y1 (exclusive) in file form into d, one stride apart.
template <class Image>
void EncodeRows(const Image& img, int y0, int y1, uint8_t* d) {
  const int w = img.width();
  const size_t bpl = img.stride();
  for (int y = y0; y < y1; ++y, d += bpl) {
    const uint8_t* s = img.row(y);
    if (img.bits() <= 8) {
      std::memcpy(d, s, bpl);
      continue;
    }
    SwapRedBlue(s, d, size_t(w));  // most significant byte first: red, green, blue
    std::memset(d + 3 * size_t(w), 0, bpl - 3 * size_t(w));
  }
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  EncodeHead(img, out);
  const size_t start = out->size();
  out->resize(start + img.stride() * size_t(img.height()));
  EncodeRows(img, 0, img.height(), out->data() + start);
  return kOk;
}

// Straight to the file: the header, then the rows through a small staging buffer.
template <class Image>
int WriteDirect(const Image& img, const EncodeOptions&, int fd) {
  Bytes head;
  EncodeHead(img, &head);
  if (img.bits() <= 8) return WriteHeadAndRasterRows(fd, head, img, img.stride());  // rows as they are
  return WriteHeadAndRows(fd, head, img.stride(), img.height(),
                          [&](int y0, int y1, uint8_t* d) { EncodeRows(img, y0, y1, d); });
}

}  // namespace

extern const Reader kXwdReader{"X Window Dump", 1, Identify, ReadHeader, DecodeThroughRows<OpenRows>, OpenRows};
extern const Writer kXwdWriter{36, Encode, WriteDirect<Raster>, StreamDirect<WriteDirect<BandedImage>>,
                               RowOrder::kTopDown};

}  // namespace imaging
