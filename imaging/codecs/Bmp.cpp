// Windows BMP: uncompressed (format 1) and RLE4/RLE8 (format 12). Reads OS/2 core headers,
// BI_BITFIELDS 16/32-bit, top-down images, and honours the pixel offset.
#include <unistd.h>

#include <algorithm>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

struct BmpHeader {
  uint32_t pixelOffset = 0;
  uint32_t headerSize = 0;
  int32_t width = 0, height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  bool core = false;
  bool topDown = false;
  size_t paletteOffset = 0;
  int colors = 0;
};

int ParseHeader(ByteView data, BmpHeader* h) {
  ByteReader in(data);
  if (in.u8() != 'B' || in.u8() != 'M') return kErrFormat;
  in.skip(8);
  h->pixelOffset = in.u32le();
  h->headerSize = in.u32le();
  if (!in.ok()) return kErrCorrupt;
  if (h->headerSize == 12) {
    h->core = true;
    h->width = in.u16le();
    h->height = in.u16le();
    in.u16le();
    h->bitCount = in.u16le();
  } else if (h->headerSize >= 40 && h->headerSize <= 1024) {
    h->width = int32_t(in.u32le());
    h->height = int32_t(in.u32le());
    in.u16le();
    h->bitCount = in.u16le();
    h->compression = in.u32le();
    in.skip(12);
    h->clrUsed = in.u32le();
  } else {
    return kErrCorrupt;
  }
  if (!in.ok()) return kErrCorrupt;
  if (h->height == INT32_MIN) return kErrCorrupt;
  h->topDown = h->height < 0;
  if (h->topDown) h->height = -h->height;
  const uint16_t b = h->bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return kErrColorDepth;
  if (h->compression == kBiRle8 && b != 8) return kErrCorrupt;
  if (h->compression == kBiRle4 && b != 4) return kErrCorrupt;
  if (h->compression == kBiBitfields && b != 16 && b != 32) return kErrCorrupt;
  if (h->compression > kBiBitfields) return kErrFormat;
  h->paletteOffset = 14 + h->headerSize;
  const int def = PaletteEntries(b);
  h->colors = def ? (h->clrUsed && h->clrUsed < uint32_t(def) ? int(h->clrUsed) : def) : 0;
  return CheckImageSize(h->width, h->height, b == 32 ? 24 : b);
}

int Identify(ByteView data) {
  BmpHeader h;
  if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return -1;
  if (ParseHeader(data, &h) == kErrFormat) return -1;
  return (h.compression == kBiRle4 || h.compression == kBiRle8) ? 12 : 1;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  BmpHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = h.width;
  info->height = h.height;
  info->bits = h.bitCount == 32 ? 24 : (h.compression == kBiBitfields ? 24 : h.bitCount);
  return kOk;
}

// Decodes RLE8/RLE4 into a top-down index picture. Every write is checked against the row end;
// a delta or run past the picture ends the decode with what was drawn (a damaged tail, not a crash).
// kPartial when the codes end before the picture does without an end of bitmap.
int DecodeRle(ByteView src, const BmpHeader& h, Raster* out) {
  const bool four = h.compression == kBiRle4;
  ByteReader in(src);
  int x = 0, y = 0;  // y counts from the bottom, as the file does
  uint8_t* row = out->row(h.height - 1);
  // Pixels that fall outside the picture are dropped; runs are clipped to the row end.
  auto room = [&](int n) { return y < h.height ? std::clamp(h.width - x, 0, n) : 0; };
  bool ended = false;
  while (!ended && y < h.height) {
    const int count = in.u8();
    const int value = in.u8();
    if (!in.ok()) break;
    if (count > 0) {
      const int n = room(count);
      if (four) {
        for (int i = 0; i < n; ++i) SetPixelIndex(row, x + i, 4, (i & 1) ? value & 0x0F : value >> 4);
      } else {
        if (n > 0) std::memset(row + x, value, size_t(n));
      }
      x = std::min(x + count, h.width);  // past the row end nothing more is drawn
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      if (++y < h.height) row = out->row(h.height - 1 - y);
    } else if (value == 1) {  // end of bitmap
      ended = true;
    } else if (value == 2) {  // delta
      x = std::min(x + in.u8(), h.width);
      y = std::min(y + in.u8(), h.height);
      if (!in.ok()) break;
      if (y < h.height) row = out->row(h.height - 1 - y);
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const int n = value;
      const size_t bytes = four ? size_t(n + 1) / 2 : size_t(n);
      ByteView run = in.bytes(bytes);
      if (run.size() != bytes) break;
      const int m = room(n);
      if (four) {
        for (int i = 0; i < m; ++i) SetPixelIndex(row, x + i, 4, (i & 1) ? run[size_t(i / 2)] & 0x0F : run[size_t(i / 2)] >> 4);
      } else {
        if (m > 0) std::memcpy(row + x, run.data(), size_t(m));
      }
      x = std::min(x + n, h.width);
      if (bytes & 1) in.skip(1);
    }
  }
  // The last row's end-of-line may be all that is missing.
  const bool cut = !ended && (y < h.height - 1 || (y == h.height - 1 && x < h.width));
  return cut ? kPartial : kOk;
}

// The file's colour table (3-byte entries after a core header, 4-byte otherwise) into `table`; a short
// table leaves the rest as it was (black in a new image).
void ReadColorTable(ByteView data, const BmpHeader& h, Rgbq* table) {
  ByteReader pal(data, h.paletteOffset);
  const int entry = h.core ? 3 : 4;
  for (int i = 0; i < h.colors; ++i) {
    ByteView e = pal.bytes(size_t(entry));
    if (e.empty()) break;
    SetColor(table, i, e[2], e[1], e[0]);
  }
}

// Rows stored as the raster keeps them (uncompressed 1 to 24 bits), at fixed places: any band goes
// straight into its place, a bottom-up file's band in one piece. Only the last stored row of a palette
// image may be short; what the file does not hold comes out zero.
class BmpPlainRows : public RowSource {
 public:
  BmpPlainRows(ByteView data, const DecodeOptions& options) : data_(data), options_(options) {}

  int open() {
    if (int s = ParseHeader(data_, &h_); s < 0) return s;
    if (h_.compression != kBiRgb || h_.bitCount == 32) return kErrFormat;
    if (h_.pixelOffset >= data_.size()) return kErrCorrupt;
    have_ = data_.size() - h_.pixelOffset;
    const size_t stride = RowBytes(h_.width, h_.bitCount);
    const size_t need = h_.bitCount <= 8 ? stride * size_t(h_.height - 1) + (size_t(h_.width) * h_.bitCount + 7) / 8
                                         : stride * size_t(h_.height);
    if (have_ < need) return kErrCorrupt;
    width = h_.width, height = h_.height, bits = h_.bitCount;
    order = RowOrder::kAny;
    ReadColorTable(data_, h_, palette);
    return kOk;
  }

  int read(int y0, int y1, uint8_t* band, size_t stride) override {
    const int h = h_.height;
    // Bytes of file row f that the file holds.
    const auto held = [&](size_t f) {
      const size_t from = stride * f;
      return from < have_ ? std::min(stride, have_ - from) : size_t(0);
    };
    if (!h_.topDown) {
      // File rows h - y1 to h - y0, bottom-up like the band.
      const size_t first = size_t(h - y1), bytes = stride * size_t(y1 - y0);
      const size_t n = std::min(bytes, have_ - std::min(have_, stride * first));
      const iovec piece{band, n};
      if (int s = CopyData(data_, h_.pixelOffset + stride * first, options_, std::span(&piece, 1)); s < 0) return s;
      std::memset(band + n, 0, bytes - n);
      return kOk;
    }
    // In batches, so that a tall, narrow picture needs no row table larger than itself.
    constexpr int kBatch = 1024;
    iovec rows[kBatch];
    for (int a = y0; a < y1; a += kBatch) {
      const int count = std::min(kBatch, y1 - a);
      for (int i = 0; i < count; ++i) rows[i] = iovec{band + size_t(y1 - 1 - (a + i)) * stride, held(size_t(a + i))};
      if (int s = CopyData(data_, h_.pixelOffset + stride * size_t(a), options_, std::span(rows, size_t(count))); s < 0)
        return s;
      for (int i = 0; i < count; ++i)
        std::memset(static_cast<uint8_t*>(rows[i].iov_base) + rows[i].iov_len, 0, stride - rows[i].iov_len);
    }
    return kOk;
  }

 private:
  ByteView data_;
  DecodeOptions options_;
  BmpHeader h_;
  size_t have_ = 0;
};

int OpenRows(ByteView data, const DecodeOptions& options, std::unique_ptr<RowSource>* out) {
  return OpenSource<BmpPlainRows>(out, data, options);
}

int Decode(ByteView data, const DecodeOptions& opt, Raster* out) {
  BmpHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  if (h.pixelOffset >= data.size()) return kErrCorrupt;
  ByteView pixels = data.subspan(h.pixelOffset);
  if (h.compression == kBiRgb && h.bitCount != 32) return DecodeThroughRows<OpenRows>(data, opt, out);

  if (h.compression == kBiRle4 || h.compression == kBiRle8) {
    Raster r;
    if (int s = CheckDataHolds(pixels.size(), uint64_t(h.height) * kBmpRleMinBytesPerRow); s < 0) return s;
    // Run-coded pixels leave gaps that must read as index 0.
    if (int s = Raster::Create(h.width, h.height, h.bitCount, &r); s < 0) return s;
    ReadColorTable(data, h, r.palette());
    const int s = DecodeRle(pixels, h, &r);
    if (s < 0) return s;
    *out = std::move(r);
    return s;
  }

  const size_t stride = RowBytes(h.width, h.bitCount);
  if (pixels.size() < stride * size_t(h.height)) return kErrCorrupt;
  // 32 bits and bit fields: build a packed DIB view and let the raster copy convert the masks.
  uint32_t masks[3] = {0, 0, 0};
  if (h.compression == kBiBitfields) {
    ByteReader m(data, h.headerSize >= 52 ? 14 + 40 : h.paletteOffset);
    masks[0] = m.u32le();
    masks[1] = m.u32le();
    masks[2] = m.u32le();
    if (!m.ok()) return kErrCorrupt;
  }
  Bytes dib(sizeof(DibHeader) + 12 + stride * size_t(h.height));
  DibHeader dh{};
  dh.size = 40;
  dh.width = h.width;
  dh.height = h.topDown ? -h.height : h.height;
  dh.planes = 1;
  dh.bitCount = h.bitCount;
  dh.compression = h.compression == kBiBitfields ? kBiBitfields : kBiRgb;
  std::memcpy(dib.data(), &dh, sizeof dh);
  size_t off = sizeof dh;
  if (h.compression == kBiBitfields) {
    std::memcpy(dib.data() + off, masks, 12);
    off += 12;
  }
  std::memcpy(dib.data() + off, pixels.data(), stride * size_t(h.height));
  return Raster::CopyFrom(dib.data(), dib.size(), out);
}

template <class Image>
void WriteFileHeader(ByteWriter& w, const Image& img, uint32_t compression, uint32_t imageBytes) {
  const uint32_t offset = 14 + 40 + uint32_t(img.colors()) * 4;
  w.u8('B');
  w.u8('M');
  w.u32le(offset + imageBytes);
  w.u32le(0);
  w.u32le(offset);
  w.u32le(40);
  w.u32le(uint32_t(img.width()));
  w.u32le(uint32_t(img.height()));
  w.u16le(1);
  w.u16le(uint16_t(img.bits()));
  w.u32le(compression);
  w.u32le(imageBytes);
  w.u32le(2835);
  w.u32le(2835);
  w.u32le(0);
  w.u32le(0);
  w.bytes(img.palette(), size_t(img.colors()) * 4);
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  ByteWriter w(out);
  out->reserve(img.dibSize() + 14);
  WriteFileHeader(w, img, kBiRgb, uint32_t(img.imageBytes()));
  w.bytes(img.pixels(), img.imageBytes());
  return kOk;
}

// Uncompressed BMP: the headers, then the raster's own pixel block.
int UncompressedHead(const Raster& img, Bytes* head) {
  ByteWriter w(head);
  WriteFileHeader(w, img, kBiRgb, uint32_t(img.imageBytes()));
  return kOk;
}

int WriteUncompressed(const Raster& img, const EncodeOptions&, int fd) {
  Bytes head;
  UncompressedHead(img, &head);
  if (int s = WriteAll(fd, head.data(), head.size()); s < 0) return s;
  return WriteAll(fd, img.pixels(), img.imageBytes());
}

// From a row source: the headers, then band after band at its place in the file; one write after
// another from the bottom, or each band at its offset when the source comes from the top.
int StreamUncompressed(RowSource& source, const EncodeOptions&, int fd) {
  BandedImage img(source);
  Bytes head;
  ByteWriter w(&head);
  WriteFileHeader(w, img, kBiRgb, uint32_t(img.imageBytes()));
  if (int s = WriteAll(fd, head.data(), head.size()); s < 0) return s;
  const int h = img.height();
  const size_t stride = img.stride();
  if (source.order != RowOrder::kTopDown) {
    for (int y = h - 1; y >= 0;) {
      img.row(y);
      const int a = img.bandStart(), b = img.bandEnd();
      if (int s = WriteAll(fd, img.row(b - 1), stride * size_t(b - a)); s < 0) return s;
      y = a - 1;
    }
  } else {
    const off_t base = ::lseek(fd, 0, SEEK_CUR);
    if (base < 0) return kErrCreate;
    for (int y = 0; y < h;) {
      img.row(y);
      const int a = img.bandStart(), b = img.bandEnd();
      const off_t at = base + off_t(stride * size_t(h - b));
      if (int s = WriteAllAt(fd, img.row(b - 1), stride * size_t(b - a), at); s < 0) return s;
      y = b;
    }
    if (::lseek(fd, base + off_t(img.imageBytes()), SEEK_SET) < 0) return kErrCreate;
  }
  return img.status();
}

// RLE8 / RLE4 of one row (bottom-up order is the caller's). Runs of 3 or more equal pixels become
// encoded runs; the rest go out as absolute runs (at least 3 pixels, padded to 16 bits).
void EncodeRleRow(const uint8_t* row, int width, bool four, ByteWriter& w) {
  auto px = [&](int x) { return four ? PixelIndex(row, x, 4) : int(row[x]); };
  int x = 0;
  while (x < width) {
    // Length of the run of equal pixels (or, for 4 bits, of the alternating pair) from x.
    int run = 1;
    if (four) {
      while (x + run < width && run < 255 && px(x + run) == px(x + (run & 1))) ++run;
    } else {
      while (x + run < width && run < 255 && px(x + run) == px(x)) ++run;
    }
    if (run >= 3 || width - x < 3) {
      w.u8(uint8_t(run));
      w.u8(uint8_t(four ? (px(x) << 4 | (run > 1 ? px(x + 1) : 0)) : px(x)));
      x += run;
      continue;
    }
    // Absolute run: extend until a run of 3 starts or 255 pixels.
    int n = 0;
    while (x + n < width && n < 255) {
      if (x + n + 2 < width && px(x + n) == px(x + n + 1) && px(x + n) == px(x + n + 2) && n >= 3) break;
      ++n;
    }
    if (n < 3) n = std::min(3, width - x);
    w.u8(0);
    w.u8(uint8_t(n));
    size_t bytes = 0;
    if (four) {
      for (int i = 0; i < n; i += 2) {
        w.u8(uint8_t(px(x + i) << 4 | (i + 1 < n ? px(x + i + 1) : 0)));
        ++bytes;
      }
    } else {
      for (int i = 0; i < n; ++i) w.u8(uint8_t(px(x + i)));
      bytes = size_t(n);
    }
    if (bytes & 1) w.u8(0);
    x += n;
  }
}

int EncodeRle(const Raster& img, const EncodeOptions&, Bytes* out) {
  if (img.bits() != 4 && img.bits() != 8) return kErrDepth;
  ByteWriter w(out);
  WriteFileHeader(w, img, img.bits() == 8 ? kBiRle8 : kBiRle4, 0);
  const size_t start = w.size();
  for (int y = img.height() - 1; y >= 0; --y) {
    EncodeRleRow(img.row(y), img.width(), img.bits() == 4, w);
    w.u8(0);
    w.u8(y == 0 ? 1 : 0);  // end of line, end of bitmap after the last
  }
  const uint32_t bytes = uint32_t(w.size() - start);
  w.patch32le(2, uint32_t(w.size()));
  w.patch32le(14 + 20, bytes);
  return kOk;
}

}  // namespace

extern const Reader kBmpReader{"BMP", 0, Identify, ReadHeader, Decode, OpenRows};
extern const Writer kBmpWriter{1, Encode, WriteUncompressed, StreamUncompressed, RowOrder::kAny, UncompressedHead, 14};
extern const Writer kBmpRleWriter{12, EncodeRle};

}  // namespace imaging
