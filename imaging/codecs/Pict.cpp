// Macintosh PICT (format 15): version 1 and 2 pictures. The reader walks the opcodes by their
// length rules and decodes the first bitmap (BitsRect, PackBitsRect/Rgn, DirectBitsRect/Rgn);
// the writer stores 1/4/8 bits as PackBitsRect with a colour table and 24 bits as DirectBitsRect.
#include <algorithm>

#include "imaging/codecs/PackBits.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 15;

struct Rect {
  int top = 0, left = 0, bottom = 0, right = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

Rect ReadRect(ByteReader& in) {
  Rect r;
  r.top = int16_t(in.u16be());
  r.left = int16_t(in.u16be());
  r.bottom = int16_t(in.u16be());
  r.right = int16_t(in.u16be());
  return r;
}

// Where the picture starts: right at 0, or after the 512-byte file header.
struct Start {
  size_t offset = 0;
  bool v2 = false;
};

bool FindStart(ByteView data, Start* s) {
  for (size_t base : {size_t(512), size_t(0)}) {
    if (data.size() < base + 12) continue;
    const uint8_t* p = data.data() + base + 10;
    if (data.size() >= base + 16 && p[0] == 0x00 && p[1] == 0x11 && p[2] == 0x02 && p[3] == 0xFF) {
      *s = {base, true};
      return true;
    }
    if (p[0] == 0x11 && p[1] == 0x01) {
      ByteReader in(data, base + 2);
      const Rect f = ReadRect(in);
      if (f.width() > 0 && f.height() > 0) {
        *s = {base, false};
        return true;
      }
    }
  }
  return false;
}

// Skips a region or polygon: its first word is its own size in bytes.
bool SkipSized(ByteReader& in) {
  const size_t pos = in.pos();
  const uint16_t n = in.u16be();
  return in.ok() && n >= 2 && in.seek(pos + n);
}

// Skips the data of an opcode that is not a bitmap. False for the end of the picture or damage.
bool SkipOpcode(ByteReader& in, unsigned op, bool v2) {
  auto skipLen16 = [&] { return in.skip(in.u16be()); };
  auto skipLen32 = [&] { return in.skip(in.u32be()); };
  auto skipText = [&](size_t before) { return in.skip(before) && in.skip(in.u8()); };
  switch (op) {
    case 0x00: return true;
    case 0x01: return SkipSized(in);  // clip region
    case 0x02: case 0x09: case 0x0A: case 0x10: return in.skip(8);
    case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0xA0: return in.skip(2);
    case 0x04: return in.skip(1);
    case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: return in.skip(4);
    case 0x11: return in.skip(v2 ? 2 : 1);
    case 0x12: case 0x13: case 0x14: {  // pixel patterns
      const uint16_t type = in.u16be();
      in.skip(8);
      if (type != 1) return in.ok();  // dithered RGB pattern: 6 more bytes
      // A full pixmap pattern: skip the pixmap, its colour table and its pixel data.
      const uint16_t rowBytes = in.u16be() & 0x3FFF;
      const Rect b = ReadRect(in);
      in.skip(2 + 2 + 4 + 4 + 4 + 2);
      const uint16_t pixelSize = in.u16be();
      in.skip(2 + 2 + 4 + 4 + 4 + 4 + 2);
      const uint16_t ctSize = in.u16be();
      in.skip((size_t(ctSize) + 1) * 8);
      (void)pixelSize;
      const int h = b.height();
      if (!in.ok() || h < 0) return false;
      for (int y = 0; y < h; ++y) {
        if (rowBytes < 8) in.skip(rowBytes);
        else in.skip(rowBytes > 250 ? in.u16be() : in.u8());
        if (!in.ok()) return false;
      }
      return true;
    }
    case 0x17: case 0x18: case 0x19: case 0x1C: case 0x1E: return true;
    case 0x1A: case 0x1B: case 0x1D: case 0x1F: return in.skip(6);
    case 0x20: return in.skip(8);
    case 0x21: return in.skip(4);
    case 0x22: return in.skip(6);
    case 0x23: return in.skip(2);
    case 0x28: return skipText(4);
    case 0x29: case 0x2A: return skipText(1);
    case 0x2B: return skipText(2);
    case 0xA1: return in.skip(2) && skipLen16();  // long comment: kind, size, data
    case 0xFF: return false;
    default: break;
  }
  if (op >= 0x24 && op <= 0x2F) return skipLen16();
  if (op >= 0x30 && op <= 0x37) return in.skip(8);
  if (op >= 0x38 && op <= 0x3F) return true;
  if (op >= 0x40 && op <= 0x47) return in.skip(8);
  if (op >= 0x48 && op <= 0x4F) return true;
  if (op >= 0x50 && op <= 0x57) return in.skip(8);
  if (op >= 0x58 && op <= 0x5F) return true;
  if (op >= 0x60 && op <= 0x67) return in.skip(12);
  if (op >= 0x68 && op <= 0x6F) return in.skip(4);
  if (op >= 0x70 && op <= 0x77) return SkipSized(in);  // polygons
  if (op >= 0x78 && op <= 0x7F) return true;
  if (op >= 0x80 && op <= 0x87) return SkipSized(in);  // regions
  if (op >= 0x88 && op <= 0x8F) return true;
  if ((op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) return skipLen16();
  if (op >= 0xB0 && op <= 0xCF) return true;
  if (op >= 0xD0 && op <= 0xFE) return skipLen32();
  if (op >= 0x100 && op <= 0x1FF) return in.skip(2);
  if (op >= 0x200 && op <= 0x7FFF) return in.skip(size_t(op >> 8) * 2);
  if (op >= 0x8000 && op <= 0x80FF) return true;
  return skipLen32();  // 0x8100 to 0xFFFF, QuickTime among them
}

// 16-bit colour components to 8 bits (exact for the usual v * 257).
uint8_t Scale16(unsigned v) { return uint8_t(v / 257); }

struct Bitmap {
  unsigned op = 0;
  bool pixmap = false;
  int rowBytes = 0;
  Rect bounds;
  int packType = 0;
  int pixelSize = 1;
  int cmpCount = 1;
  int colors = 0;
  Rgbq table[256] = {};
  size_t dataPos = 0;
  bool wideCounts = false;  // row byte counts are 16-bit
  bool planar() const { return pixelSize == 32 && (packType == 0 || packType == 4) && rowBytes >= 8; }
  int outBits() const { return pixelSize == 16 ? 16 : pixelSize > 8 ? 24 : pixelSize == 2 ? 4 : pixelSize; }
};

uint8_t data0(const ByteReader& in) { return in.data()[in.pos()]; }

// Reads a bitmap opcode's header up to its pixel data.
int ReadBitmapHeader(ByteReader& in, unsigned op, Bitmap* b) {
  b->op = op;
  const bool direct = op == 0x9A || op == 0x9B;
  if (direct) in.skip(4);  // base address
  const uint16_t rb = in.u16be();
  b->pixmap = direct || (rb & 0x8000) != 0;
  b->rowBytes = rb & 0x3FFF;
  b->bounds = ReadRect(in);
  if (b->pixmap) {
    in.skip(2);  // version
    b->packType = in.u16be();
    in.skip(4 + 4 + 4 + 2);  // pack size, resolutions, pixel type
    b->pixelSize = in.u16be();
    b->cmpCount = in.u16be();
    in.skip(2 + 4 + 4 + 4);  // component size, plane bytes, table, reserved
  }
  if (!in.ok()) return kErrCorrupt;
  const int ps = b->pixelSize;
  if (ps != 1 && ps != 2 && ps != 4 && ps != 8 && ps != 16 && ps != 32) return kErrColorDepth;
  if (direct != (ps >= 16)) return kErrCorrupt;
  if (!direct) {
    b->colors = 1 << ps;
    if (b->pixmap) {
      in.skip(4);
      const uint16_t flags = in.u16be();
      const int n = in.u16be() + 1;
      for (int i = 0; i < n && in.ok(); ++i) {
        int idx = in.u16be();
        if (flags & 0x8000) idx = i;  // device table: entries in order
        const uint8_t r = Scale16(in.u16be()), g = Scale16(in.u16be()), bl = Scale16(in.u16be());
        if (idx < b->colors) b->table[idx] = Rgbq{bl, g, r, 0};
      }
    } else {  // a plain bitmap: 0 white, 1 black
      b->table[0] = Rgbq{255, 255, 255, 0};
      b->table[1] = Rgbq{0, 0, 0, 0};
    }
  }
  in.skip(8 + 8 + 2);  // source and destination rectangles, transfer mode
  if (op == 0x91 || op == 0x99 || op == 0x9B) SkipSized(in);  // mask region
  if (!in.ok()) return kErrCorrupt;
  if (int s = CheckImageSize(b->bounds.width(), b->bounds.height(), b->outBits()); s < 0) return s;
  const size_t minRow = (size_t(b->bounds.width()) * size_t(ps) + 7) / 8;
  if (size_t(b->rowBytes) < minRow && !(ps == 32 && b->packType == 2)) return kErrCorrupt;
  b->dataPos = in.pos();
  // Counts are words past 250 row bytes. Some writers choose by other lengths: a zero first byte
  // (no row packs to nothing) means a word, and rows that cannot pack to 256 bytes or more with a
  // non-zero first byte have byte counts whatever rowBytes says.
  const size_t n = b->planar() ? size_t(b->bounds.width()) * size_t(std::clamp(b->cmpCount, 3, 4)) : size_t(b->rowBytes);
  const bool fitsByte = n + (n + 127) / 128 < 256;
  const bool zero = in.remaining() > 0 && data0(in) == 0;
  b->wideCounts = zero || (b->rowBytes > 250 && !fitsByte);
  return kOk;
}

// Walks the opcodes to the first bitmap.
int FindBitmap(ByteView data, Bitmap* b) {
  Start st;
  if (!FindStart(data, &st)) return kErrFormat;
  ByteReader in(data, st.offset + 2);
  ReadRect(in);  // picture frame
  if (!in.ok()) return kErrCorrupt;
  for (;;) {
    unsigned op;
    if (st.v2) {
      if ((in.pos() - st.offset) & 1) in.skip(1);
      op = in.u16be();
    } else {
      op = in.u8();
    }
    if (!in.ok()) return kErrCorrupt;
    if (op == 0x90 || op == 0x91 || op == 0x98 || op == 0x99 || op == 0x9A || op == 0x9B)
      return ReadBitmapHeader(in, op, b);
    if (op == 0xFF) return kErrFormat;  // a picture without a bitmap
    if (!SkipOpcode(in, op, st.v2) || !in.ok()) return kErrCorrupt;
  }
}

int Identify(ByteView data) {
  Start s;
  return FindStart(data, &s) ? kFormat : -1;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  Bitmap b;
  if (int s = FindBitmap(data, &b); s < 0) return s;
  info->width = b.bounds.width();
  info->height = b.bounds.height();
  info->bits = b.outBits();
  return kOk;
}

// Pixel data of one row into `row` (rowBytes bytes, or unpacked components for pack type 4).
// False when the data ends.
bool Packed(const Bitmap& b) {
  return b.rowBytes >= 8 && b.op != 0x90 && b.op != 0x91 && b.packType != 1 && b.packType != 2;
}

bool ReadRow(ByteReader& in, const Bitmap& b, uint8_t* row, size_t rowLen, int unit) {
  if (!Packed(b)) {
    ByteView v = in.bytes(std::min(rowLen, in.remaining()));
    std::memcpy(row, v.data(), v.size());
    return v.size() == rowLen;
  }
  const size_t count = b.wideCounts ? in.u16be() : in.u8();
  ByteView src = in.bytes(std::min(count, in.remaining()));
  const size_t got = UnpackBits(src, row, rowLen / size_t(unit), unit);
  if (got < rowLen) std::memset(row + got, 0, rowLen - got);
  return src.size() == count && in.ok();
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  Bitmap b;
  if (int s = FindBitmap(data, &b); s < 0) return s;
  const int w = b.bounds.width(), h = b.bounds.height(), ps = b.pixelSize;

  // Bytes the decoder wants per row before conversion.
  int unit = 1;
  size_t rowLen = size_t(b.rowBytes);
  const bool planar = b.planar();
  if (ps == 32 && b.packType == 2) rowLen = size_t(w) * 3;
  if (planar) rowLen = size_t(w) * size_t(std::clamp(b.cmpCount, 3, 4));
  if (ps == 16 && b.packType != 1 && b.packType != 2 && b.rowBytes >= 8) unit = 2;
  // Every packed row takes its count and at least one run per 128 units; stored rows all their bytes.
  const uint64_t least = Packed(b) ? uint64_t(h) * (1 + LeastRunBytes(rowLen, kPackBitsRunBytes, kPackBitsRunMax * unit))
                                   : uint64_t(h) * rowLen;
  if (int s = CheckDataHolds(data.size() - b.dataPos, least); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(w, h, b.outBits(), &r); s < 0) return s;
  for (int i = 0; i < r.colors() && i < b.colors; ++i) r.palette()[i] = b.table[i];
  ByteReader in(data, b.dataPos);
  Bytes buf(rowLen + 2);

  for (int y = 0; y < h; ++y) {
    const bool ok = ReadRow(in, b, buf.data(), rowLen, unit);
    uint8_t* d = r.row(y);
    const uint8_t* s = buf.data();
    if (ps == 1 || ps == 4 || ps == 8) {
      std::memcpy(d, s, std::min(r.stride(), (size_t(w) * size_t(ps) + 7) / 8));
    } else if (ps == 2) {
      for (int x = 0; x < w; ++x) SetPixelIndex(d, x, 4, (s[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    } else if (ps == 16) {
      for (int x = 0; x < w; ++x) d[2 * x] = s[2 * x + 1], d[2 * x + 1] = s[2 * x] & 0x7F;
    } else if (planar) {
      const uint8_t* red = s + (b.cmpCount == 4 ? w : 0);
      for (int x = 0; x < w; ++x) d[3 * x] = red[2 * w + x], d[3 * x + 1] = red[w + x], d[3 * x + 2] = red[x];
    } else if (b.packType == 2) {
      for (int x = 0; x < w; ++x) d[3 * x] = s[3 * x + 2], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x];
    } else {  // unpacked xRGB
      for (int x = 0; x < w; ++x) d[3 * x] = s[4 * x + 3], d[3 * x + 1] = s[4 * x + 2], d[3 * x + 2] = s[4 * x + 1];
    }
    if (!ok) {
      if (y == 0) return kErrCorrupt;
      *out = std::move(r);  // a cut file keeps the rows that were complete
      return kPartial;
    }
  }
  *out = std::move(r);
  return kOk;
}

// Packs one row, preceded by its byte count (1 byte when rowBytes <= 250, else 2).
void PutPackedRow(const uint8_t* src, size_t n, size_t rowBytes, Bytes* tmp, ByteWriter& w) {
  if (rowBytes < 8) {
    w.bytes(src, n);
    return;
  }
  tmp->clear();
  PackBits(src, n, tmp);
  if (rowBytes > 250) w.u16be(uint16_t(tmp->size()));
  else w.u8(uint8_t(tmp->size()));
  w.bytes(tmp->data(), tmp->size());
}

void PutRect(ByteWriter& w, int width, int height) {
  w.u16be(0), w.u16be(0), w.u16be(uint16_t(height)), w.u16be(uint16_t(width));
}

void PutPixMap(ByteWriter& w, int width, int height, size_t rowBytes, int packType, int pixelType, int pixelSize,
               int cmpCount, int cmpSize) {
  w.u16be(uint16_t(rowBytes | 0x8000));
  PutRect(w, width, height);
  w.u16be(0);  // version
  w.u16be(uint16_t(packType));
  w.u32be(0);  // pack size
  w.u32be(0x00480000), w.u32be(0x00480000);  // 72 dpi
  w.u16be(uint16_t(pixelType));
  w.u16be(uint16_t(pixelSize));
  w.u16be(uint16_t(cmpCount));
  w.u16be(uint16_t(cmpSize));
  w.u32be(0), w.u32be(0), w.u32be(0);  // plane bytes, table, reserved
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  const int width = img.width(), height = img.height(), bits = img.bits();
  // QuickDraw coordinates are 16-bit and row bytes 14-bit: wider rows cannot be stored at this depth.
  if (width > 0x7FFF || height > 0x7FFF) return kErrDepth;
  ByteWriter w(out);
  out->reserve(img.imageBytes() / 2 + 4096);
  w.fill(0, 512);
  const size_t start = w.size();
  w.u16be(0);  // picture size, low 16 bits, patched below
  PutRect(w, width, height);
  w.u16be(0x0011), w.u16be(0x02FF);
  w.u16be(0x0C00);  // extended version 2 header
  w.u16be(0xFFFE), w.u16be(0);
  w.u32be(0x00480000), w.u32be(0x00480000);
  PutRect(w, width, height);
  w.u32be(0);
  w.u16be(0x001E);  // default highlight
  w.u16be(0x0001), w.u16be(10);  // clip region: the frame
  PutRect(w, width, height);

  Bytes tmp, row;
  if (bits <= 8) {
    size_t rowBytes = (size_t(width) * size_t(bits) + 15) / 16 * 2;
    if (rowBytes > 200 && rowBytes <= 250) rowBytes = 252;  // one count width for every reader
    if (rowBytes > 0x3FFE) return kErrDepth;
    w.u16be(0x0098);
    PutPixMap(w, width, height, rowBytes, 0, 0, bits, 1, bits);
    w.u32be(0), w.u16be(0), w.u16be(uint16_t(img.colors() - 1));
    for (int i = 0; i < img.colors(); ++i) {
      const Rgbq c = img.palette()[i];
      w.u16be(uint16_t(i)), w.u16be(uint16_t(c.red * 257)), w.u16be(uint16_t(c.green * 257)),
          w.u16be(uint16_t(c.blue * 257));
    }
    PutRect(w, width, height), PutRect(w, width, height);
    w.u16be(0);  // source copy
    row.assign(rowBytes, 0);
    const size_t used = (size_t(width) * size_t(bits) + 7) / 8;
    for (int y = 0; y < height; ++y) {
      std::memcpy(row.data(), img.row(y), used);
      PutPackedRow(row.data(), rowBytes, rowBytes, &tmp, w);
    }
  } else {
    const size_t rowBytes = size_t(width) * 4;
    if (rowBytes > 0x3FFE) return kErrDepth;
    // One pixel per row is too short to pack: plain R, G, B (pack type 2), which every reader takes
    // the same way. Wider rows are packed component planes (pack type 4).
    const int packType = width == 1 ? 2 : 4;
    w.u16be(0x009A);
    w.u32be(0x000000FF);
    PutPixMap(w, width, height, rowBytes, packType, 16, 32, 3, 8);
    PutRect(w, width, height), PutRect(w, width, height);
    w.u16be(0);
    row.resize(rowBytes);
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = img.row(y);
      if (packType == 2) {
        w.u8(s[2]), w.u8(s[1]), w.u8(s[0]);
        continue;
      }
      uint8_t* rp = row.data();  // component planes: red, green, blue
      for (int x = 0; x < width; ++x) rp[x] = s[3 * x + 2], rp[width + x] = s[3 * x + 1], rp[2 * width + x] = s[3 * x];
      PutPackedRow(row.data(), size_t(width) * 3, rowBytes, &tmp, w);
    }
  }
  if ((w.size() - start) & 1) w.u8(0);
  w.u16be(0x00FF);
  w.patch16be(start, uint16_t(w.size() - start));
  return kOk;
}

}  // namespace

extern const Reader kPictReader{"PICT", 1, Identify, ReadHeader, Decode};
extern const Writer kPictWriter{kFormat, Encode};

}  // namespace imaging
