// Truevision Targa (format 3; 15/16-bit files identify as Targa 16, format 32). Reads colour-mapped,
// true-colour and grey images, uncompressed or RLE, in any origin; writes 8-bit colour-mapped and
// 24-bit images RLE encoded (types 9 and 10), bottom-left origin.
#include <algorithm>

#include "imaging/codecs/RowKernels.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr size_t kHeaderSize = 18;

struct TgaHeader {
  int idLength = 0;
  int mapType = 0;
  int type = 0;
  int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
  int width = 0, height = 0;
  int depth = 0;
  int descriptor = 0;
  bool rle = false;
  bool rightToLeft = false, topDown = false;
  size_t mapOffset = 0, pixelOffset = 0;
  int outBits = 0;
};

int ParseHeader(ByteView data, TgaHeader* h) {
  ByteReader in(data);
  h->idLength = in.u8();
  h->mapType = in.u8();
  h->type = in.u8();
  h->mapFirst = in.u16le();
  h->mapLength = in.u16le();
  h->mapEntryBits = in.u8();
  in.skip(4);
  h->width = in.u16le();
  h->height = in.u16le();
  h->depth = in.u8();
  h->descriptor = in.u8();
  if (!in.ok()) return kErrFormat;
  // Targa has no magic number: every field must be plausible.
  if (h->mapType > 1) return kErrFormat;
  const int base = h->type & ~8;
  if (h->type != base && h->type != base + 8) return kErrFormat;
  if (base < 1 || base > 3) return kErrFormat;
  h->rle = h->type >= 9;
  if (h->descriptor & 0xC0) return kErrFormat;  // interleaving: never used, a sign of another format
  if (h->mapType == 1) {
    if (h->mapEntryBits != 15 && h->mapEntryBits != 16 && h->mapEntryBits != 24 && h->mapEntryBits != 32)
      return kErrFormat;
    if (h->mapLength == 0) return kErrFormat;
  }
  if (h->width == 0 || h->height == 0) return kErrFormat;
  switch (base) {
    case 1:
      if (h->mapType != 1 || h->depth != 8) return kErrFormat;
      h->outBits = 8;
      break;
    case 2:
      if (h->depth != 15 && h->depth != 16 && h->depth != 24 && h->depth != 32) return kErrFormat;
      h->outBits = h->depth <= 16 ? 16 : 24;
      break;
    case 3:
      if (h->depth != 8) return kErrFormat;
      h->outBits = 8;
      break;
  }
  h->rightToLeft = h->descriptor & 0x10;
  h->topDown = h->descriptor & 0x20;
  h->mapOffset = kHeaderSize + size_t(h->idLength);
  const size_t entryBytes = size_t(h->mapEntryBits + 7) / 8;
  h->pixelOffset = h->mapOffset + (h->mapType ? entryBytes * size_t(h->mapLength) : 0);
  // The data must be able to hold the picture.
  const size_t bytesPerPixel = size_t(h->depth + 7) / 8;
  const uint64_t pixels = uint64_t(h->width) * uint64_t(h->height);
  const uint64_t least = h->rle ? (pixels + 127) / 128 * (1 + bytesPerPixel) : pixels * bytesPerPixel;
  if (h->pixelOffset > data.size() || data.size() - h->pixelOffset < least) return kErrFormat;
  return CheckImageSize(h->width, h->height, h->outBits);
}

int Identify(ByteView data) {
  TgaHeader h;
  const int s = ParseHeader(data, &h);
  if (s == kErrFormat) return -1;
  return h.outBits == 16 ? 32 : 3;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  TgaHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = h.width;
  info->height = h.height;
  info->bits = h.outBits;
  return kOk;
}

// Unpacks RLE packets into a line of `n` pixels of `bpp` bytes. A packet may run on into the
// next line (older writers do that), so the open packet is carried over.
class RlePixels {
 public:
  RlePixels(ByteView data, size_t bpp) : data_(data), bpp_(bpp) {}
  bool next(uint8_t* line, size_t n) {
    const uint8_t* p = data_.data();
    const size_t end = data_.size();
    size_t i = 0;
    while (i < n) {
      if (left_ == 0) {
        if (pos_ >= end) return false;
        const uint8_t head = p[pos_++];
        left_ = size_t(head & 0x7F) + 1;
        repeat_ = head & 0x80;
        if (repeat_) {
          if (end - pos_ < bpp_) return false;
          std::memcpy(value_, p + pos_, bpp_);
          pos_ += bpp_;
        }
      }
      const size_t k = std::min(left_, n - i);
      if (repeat_) {
        uint8_t* d = line + i * bpp_;
        if (bpp_ == 1) std::memset(d, value_[0], k);
        else
          for (size_t j = 0; j < k; ++j, d += bpp_) std::memcpy(d, value_, bpp_);
      } else {
        if (end - pos_ < k * bpp_) return false;
        std::memcpy(line + i * bpp_, p + pos_, k * bpp_);
        pos_ += k * bpp_;
      }
      i += k;
      left_ -= k;
    }
    return true;
  }

 private:
  ByteView data_;
  size_t bpp_;
  size_t pos_ = 0;
  size_t left_ = 0;
  bool repeat_ = false;
  uint8_t value_[4] = {};
};

// A 15/16-bit Targa pixel (x-R5-G5-B5 little-endian) as red, green, blue.
inline void Expand555(uint16_t v, uint8_t* r, uint8_t* g, uint8_t* b) {
  const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
  *r = uint8_t(r5 << 3 | r5 >> 2);
  *g = uint8_t(g5 << 3 | g5 >> 2);
  *b = uint8_t(b5 << 3 | b5 >> 2);
}

// The rows of a Targa picture: plain rows at fixed places, RLE rows one after another in the file's
// order, from the top or from the bottom as the origin says. A cut RLE stream keeps its complete rows.
class TargaRows : public RowSource {
 public:
  explicit TargaRows(ByteView data) : data_(data), rle_(ByteView(), 1) {}

  int open() {
    if (int s = ParseHeader(data_, &h_); s < 0) return s;
    width = h_.width, height = h_.height, bits = h_.outBits;
    if (h_.type == 3 || h_.type == 11) SetGreyPalette(palette, 256);
    if (bits == 8 && h_.mapType == 1 && (h_.type & 7) == 1) {
      ByteReader map(data_, h_.mapOffset);
      const size_t entry = size_t(h_.mapEntryBits + 7) / 8;
      for (int i = 0; i < h_.mapLength; ++i) {
        ByteView e = map.bytes(entry);
        if (e.empty()) return kErrCorrupt;
        const int index = h_.mapFirst + i;
        if (index > 255) continue;  // entries no 8-bit pixel can reach
        if (entry == 2) {
          uint8_t cr, cg, cb;
          Expand555(uint16_t(e[0] | e[1] << 8), &cr, &cg, &cb);
          SetColor(palette, index, cr, cg, cb);
        } else {
          SetColor(palette, index, e[2], e[1], e[0]);
        }
      }
    }
    bpp_ = size_t(h_.depth + 7) / 8;
    lineBytes_ = size_t(h_.width) * bpp_;
    pixels_ = data_.subspan(h_.pixelOffset);
    if (h_.rle) {
      rle_ = RlePixels(pixels_, bpp_);
      line_.resize(lineBytes_);
      order = h_.topDown ? RowOrder::kTopDown : RowOrder::kBottomUp;
    } else {
      order = RowOrder::kAny;  // the header check made sure the data holds every row
    }
    return kOk;
  }

  int read(int y0, int y1, uint8_t* band, size_t stride) override {
    // File rows in the file's order: down the band when the origin is at the top, up it otherwise.
    for (int k = 0; k < y1 - y0; ++k) {
      const int y = h_.topDown ? y0 + k : y1 - 1 - k;
      const int i = h_.topDown ? y : h_.height - 1 - y;
      uint8_t* d = band + size_t(y1 - 1 - y) * stride;
      const uint8_t* src = nullptr;
      if (!h_.rle) {
        src = pixels_.data() + size_t(i) * lineBytes_;
      } else if (!cut_) {
        if (rle_.next(line_.data(), size_t(h_.width))) src = line_.data();
        else if (i == 0) return kErrCorrupt;
        else
          cut_ = truncated = true;
      }
      if (!src) {
        std::memset(d, 0, stride);
        continue;
      }
      ConvertRow(src, d);
      const size_t used = size_t(h_.width) * size_t(bits / 8);
      if (used < stride) std::memset(d + used, 0, stride - used);
    }
    return kOk;
  }

 private:
  void ConvertRow(const uint8_t* src, uint8_t* d) const {
    const int w = h_.width;
    if (bits == 8) {
      std::memcpy(d, src, size_t(w));
    } else if (bits == 16) {
      for (int x = 0; x < w; ++x) {
        d[2 * x] = src[2 * x];
        d[2 * x + 1] = src[2 * x + 1] & 0x7F;
      }
    } else if (bpp_ == 3) {
      std::memcpy(d, src, lineBytes_);
    } else {
      for (int x = 0; x < w; ++x) {
        d[3 * x] = src[4 * x];
        d[3 * x + 1] = src[4 * x + 1];
        d[3 * x + 2] = src[4 * x + 2];
      }
    }
    if (h_.rightToLeft) {
      const int px = bits / 8;
      for (int a = 0, b = w - 1; a < b; ++a, --b)
        for (int k = 0; k < px; ++k) std::swap(d[a * px + k], d[b * px + k]);
    }
  }

  ByteView data_;
  TgaHeader h_;
  RlePixels rle_;
  ByteView pixels_;
  size_t bpp_ = 0, lineBytes_ = 0;
  Bytes line_;
  bool cut_ = false;
};

int OpenRows(ByteView data, const DecodeOptions&, std::unique_ptr<RowSource>* out) {
  return OpenSource<TargaRows>(out, data);
}

// Whether pixels a and b of a line of `Bpp`-byte pixels are equal.
template <size_t Bpp>
inline bool SamePixel(const uint8_t* s, size_t a, size_t b) {
  if constexpr (Bpp == 1) return s[a] == s[b];
  else return s[a * 3] == s[b * 3] && s[a * 3 + 1] == s[b * 3 + 1] && s[a * 3 + 2] == s[b * 3 + 2];
}

// RLE packets for one line of `n` pixels of `Bpp` bytes into `d` (room for n * (Bpp + 1) bytes: a
// one-pixel raw packet between runs of two costs a header per pixel); packets stay inside the line.
// Returns the end.
template <size_t Bpp>
uint8_t* EncodeLine(const uint8_t* s, size_t n, uint8_t* d) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && SamePixel<Bpp>(s, i, i + run)) ++run;
    if (run >= 2) {
      *d++ = uint8_t(0x80 | (run - 1));
      std::memcpy(d, s + i * Bpp, Bpp);
      d += Bpp;
      i += run;
      continue;
    }
    // Raw packet up to the next pair of equal pixels, at most 128 pixels.
    const size_t to = std::min(n - 1, i + 128);
    const size_t j = i + 1 < to ? FindEqualPair(s, Bpp, i + 1, to) : to;
    const size_t k = j < to ? j - i : std::min<size_t>(128, n - i);
    *d++ = uint8_t(k - 1);
    std::memcpy(d, s + i * Bpp, k * Bpp);
    d += k * Bpp;
    i += k;
  }
  return d;
}

template <class Image>
int EncodeTo(const Image& img, const EncodeOptions&, ChunkedOutput& out) {
  const int w = img.width(), hgt = img.height(), bits = img.bits();
  if (w > 65535 || hgt > 65535) return kErrFormat;
  const bool mapped = bits == 8;
  Bytes head;
  ByteWriter wr(&head);
  const size_t bpp = mapped ? 1 : 3;
  const size_t lineMax = size_t(w) * (bpp + 1);
  wr.u8(0);
  wr.u8(mapped ? 1 : 0);
  wr.u8(mapped ? 9 : 10);
  wr.u16le(0);
  wr.u16le(mapped ? 256 : 0);
  wr.u8(mapped ? 24 : 0);
  wr.u16le(0), wr.u16le(0);
  wr.u16le(uint16_t(w)), wr.u16le(uint16_t(hgt));
  wr.u8(mapped ? 8 : 24);
  wr.u8(0);  // bottom-left origin: the rows go out in the raster's own order
  if (mapped)
    for (int i = 0; i < 256; ++i) {
      const Rgbq c = img.palette()[i];
      wr.u8(c.blue), wr.u8(c.green), wr.u8(c.red);
    }
  out.bytes(head.data(), head.size());
  for (int y = hgt - 1; y >= 0; --y) {
    uint8_t* d = out.room(lineMax);
    out.commit(mapped ? EncodeLine<1>(img.row(y), size_t(w), d) : EncodeLine<3>(img.row(y), size_t(w), d));
  }
  return out.finish();
}

}  // namespace

extern const Reader kTargaReader{"Targa", 2, Identify, ReadHeader, DecodeThroughRows<OpenRows>, OpenRows};
extern const Writer kTargaWriter{3, ChunkedWriter<EncodeTo<Raster>>::Encode, ChunkedWriter<EncodeTo<Raster>>::Write,
                                 StreamThrough<EncodeTo<BandedImage>>, RowOrder::kBottomUp};

}  // namespace imaging
