// WordPerfect Graphics version 1 (format 5): the reader walks the records and decodes the first
// bitmap (type 1 or 2) with the colour map before it; the writer stores 1, 4 and 8 bits as one
// type 1 bitmap with its colour map.
#include <algorithm>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 5;
constexpr uint8_t kStart = 0x0F, kColorMap = 0x0E, kBitmap1 = 0x0B, kBitmap2 = 0x14, kEnd = 0x10;

bool HasMagic(ByteView d) { return d.size() >= 16 && d[0] == 0xFF && d[1] == 'W' && d[2] == 'P' && d[3] == 'C'; }

// Record length: one byte, or 0xFF and a word, or (word with its top bit set) a 31-bit length.
size_t ReadLength(ByteReader& in) {
  const uint8_t b = in.u8();
  if (b != 0xFF) return b;
  const uint16_t w = in.u16le();
  if (!(w & 0x8000)) return w;
  return size_t(w & 0x7FFF) << 16 | in.u16le();
}

struct Bitmap {
  int width = 0, height = 0, depth = 0;
  ByteView rle;
  Rgbq map[256] = {};
  bool hasMap = false;
  int outBits() const { return depth == 1 ? 1 : depth <= 4 ? 4 : 8; }
};

// The colours a bitmap without a colour map shows: black and white, or the EGA colours and then
// a grey ramp.
void DefaultColours(Bitmap* b) {
  static const uint8_t ega[16][3] = {{0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                     {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                     {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                     {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  if (b->depth == 1) {
    b->map[0] = Rgbq{0, 0, 0, 0};
    b->map[1] = Rgbq{255, 255, 255, 0};
    return;
  }
  for (int i = 0; i < 256; ++i) {
    if (i < 16) b->map[i] = Rgbq{ega[i][2], ega[i][1], ega[i][0], 0};
    else b->map[i] = Rgbq{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  }
}

int FindBitmap(ByteView data, Bitmap* b) {
  if (!HasMagic(data)) return kErrFormat;
  ByteReader in(data, 4);
  const uint32_t offset = in.u32le();
  const uint8_t product = in.u8(), type = in.u8(), major = in.u8();
  (void)product, (void)type;
  if (major >= 2) return kErrFormat;  // WPG 2 records are another family
  if (!in.ok() || offset < 16 || !in.seek(offset)) return kErrCorrupt;
  Rgbq map[256] = {};
  bool hasMap = false;
  while (!in.atEnd()) {
    const uint8_t rec = in.u8();
    const size_t len = ReadLength(in);
    if (!in.ok()) return kErrCorrupt;
    // A cut bitmap record keeps the rows it holds; any other record must be whole.
    if (len > in.remaining() && rec != kBitmap1 && rec != kBitmap2) return kErrCorrupt;
    ByteReader body(in.bytes(std::min(len, in.remaining())));
    if (rec == kEnd) break;
    if (rec == kColorMap) {
      const int first = body.u16le(), count = body.u16le();
      for (int i = 0; i < count && body.ok(); ++i) {
        const uint8_t r = body.u8(), g = body.u8(), bl = body.u8();
        if (body.ok() && first + i < 256) map[first + i] = Rgbq{bl, g, r, 0};
      }
      hasMap = true;
    } else if (rec == kBitmap1 || rec == kBitmap2) {
      if (rec == kBitmap2) body.skip(10);  // rotation, corner points
      b->width = body.u16le();
      b->height = body.u16le();
      b->depth = body.u16le();
      body.skip(4);  // resolutions
      if (!body.ok()) return kErrCorrupt;
      if (b->depth != 1 && b->depth != 2 && b->depth != 4 && b->depth != 8) return kErrColorDepth;
      if (int s = CheckImageSize(b->width, b->height, b->outBits()); s < 0) return s;
      b->rle = body.data().subspan(body.pos());
      if (hasMap) {
        std::copy(map, map + 256, b->map);
        b->hasMap = true;
      } else {
        DefaultColours(b);
      }
      return kOk;
    }
  }
  return kErrFormat;  // drawing records only
}

int Identify(ByteView data) { return HasMagic(data) ? kFormat : -1; }

int ReadHeader(ByteView data, ImageInfo* info) {
  Bitmap b;
  if (int s = FindBitmap(data, &b); s < 0) return s;
  info->width = b.width;
  info->height = b.height;
  info->bits = b.outBits();
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  Bitmap b;
  if (int s = FindBitmap(data, &b); s < 0) return s;
  // A row repeat gives at most 255 rows for its 2 bytes, so one row in 256 at least is built from runs,
  // each giving at most 255 bytes for its 3.
  const uint64_t rowBytes = (uint64_t(b.width) * uint64_t(b.depth) + 7) / 8, built = (uint64_t(b.height) + 255) / 256;
  const uint64_t least =
      std::max((uint64_t(b.height) + kRowsPerRepeatByte - 1) / kRowsPerRepeatByte, built * rowBytes / kWpgRunMaxRatio);
  if (int s = CheckDataHolds(b.rle.size(), least); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(b.width, b.height, b.outBits(), &r); s < 0) return s;
  for (int i = 0; i < r.colors(); ++i) r.palette()[i] = b.map[i];

  // Rows are decoded into `line` (runs may cross row ends) and stored as they complete.
  const size_t lineBytes = (size_t(b.width) * size_t(b.depth) + 7) / 8;
  Bytes line(lineBytes, 0);
  int y = 0;
  size_t x = 0;
  auto store = [&] {
    uint8_t* d = r.row(y);
    if (b.depth == 2) {
      for (int i = 0; i < b.width; ++i) SetPixelIndex(d, i, 4, (line[size_t(i) >> 2] >> (6 - 2 * (i & 3))) & 3);
    } else {
      std::memcpy(d, line.data(), lineBytes);
    }
    ++y;
  };
  auto put = [&](uint8_t v, size_t n) {
    while (n > 0 && y < b.height) {
      const size_t k = std::min(n, lineBytes - x);
      std::memset(line.data() + x, v, k);
      x += k, n -= k;
      if (x == lineBytes) store(), x = 0;
    }
  };
  ByteReader in(b.rle);
  while (y < b.height && !in.atEnd()) {
    const uint8_t c = in.u8();
    const size_t n = c & 0x7F;
    if (c & 0x80) {
      if (n) {
        const uint8_t v = in.u8();
        if (!in.ok()) break;
        put(v, n);
      } else {
        const size_t k = in.u8();
        if (!in.ok()) break;
        put(0xFF, k);
      }
    } else if (n) {
      ByteView lit = in.bytes(std::min(n, in.remaining()));
      for (uint8_t v : lit) put(v, 1);
    } else {  // repeat the previous row
      const size_t k = in.u8();
      if (!in.ok() || x != 0) break;
      for (size_t i = 0; i < k && y < b.height; ++i) store();
    }
  }
  if (y == 0) return kErrCorrupt;
  *out = std::move(r);  // a cut stream keeps the rows that were complete
  return y < b.height ? kPartial : kOk;
}

void PutRecord(ByteWriter& w, uint8_t type, size_t len) {
  w.u8(type);
  if (len < 0xFF) {
    w.u8(uint8_t(len));
  } else if (len < 0x8000) {
    w.u8(0xFF), w.u16le(uint16_t(len));
  } else {
    w.u8(0xFF), w.u16le(uint16_t(0x8000 | (len >> 16))), w.u16le(uint16_t(len));
  }
}

// One row: runs of 3 or more equal bytes as repeats, the rest as literals of up to 127 bytes.
void PackRow(const uint8_t* s, size_t n, Bytes* out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 127 && s[i + run] == s[i]) ++run;
    if (run >= 3) {
      out->push_back(uint8_t(0x80 | run));
      out->push_back(s[i]);
      i += run;
      continue;
    }
    size_t j = i;
    while (j < n && j - i < 127 && !(j + 2 < n && s[j] == s[j + 1] && s[j] == s[j + 2])) ++j;
    out->push_back(uint8_t(j - i));
    out->insert(out->end(), s + i, s + j);
    i = j;
  }
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  const int width = img.width(), height = img.height(), bits = img.bits();
  if (width > 0xFFFF || height > 0xFFFF) return kErrDepth;  // sizes are 16-bit
  const size_t lineBytes = (size_t(width) * size_t(bits) + 7) / 8;
  Bytes rle;
  rle.reserve(img.imageBytes() / 2 + 64);
  for (int y = 0; y < height; ++y) {
    // A row equal to the one before it becomes a repeat (up to 255 at a time).
    int same = 0;
    while (y + same + 1 < height && same < 255 && std::memcmp(img.row(y + same + 1), img.row(y), lineBytes) == 0) ++same;
    PackRow(img.row(y), lineBytes, &rle);
    if (same) rle.push_back(0), rle.push_back(uint8_t(same));
    y += same;
  }
  const size_t bitmapLen = 10 + rle.size();
  if (bitmapLen > 0x7FFFFFFF) return kErrDepth;
  ByteWriter w(out);
  out->reserve(rle.size() + 1100);
  w.u8(0xFF), w.u8('W'), w.u8('P'), w.u8('C');
  w.u32le(16);
  w.u8(1), w.u8(0x16), w.u8(1), w.u8(0);  // product, file type, version 1.0
  w.u16le(0), w.u16le(0);
  PutRecord(w, kStart, 6);
  w.u8(1), w.u8(0);
  // The page in WordPerfect units (1200 per inch) at 96 pixels per inch.
  w.u16le(uint16_t(std::min<int64_t>(0xFFFF, int64_t(width) * 25 / 2)));
  w.u16le(uint16_t(std::min<int64_t>(0xFFFF, int64_t(height) * 25 / 2)));
  const int colors = img.colors();
  PutRecord(w, kColorMap, 4 + size_t(colors) * 3);
  w.u16le(0), w.u16le(uint16_t(colors));
  for (int i = 0; i < colors; ++i) {
    const Rgbq c = img.palette()[i];
    w.u8(c.red), w.u8(c.green), w.u8(c.blue);
  }
  PutRecord(w, kBitmap1, bitmapLen);
  w.u16le(uint16_t(width)), w.u16le(uint16_t(height)), w.u16le(uint16_t(bits)), w.u16le(96), w.u16le(96);
  w.bytes(rle.data(), rle.size());
  PutRecord(w, kEnd, 0);
  return kOk;
}

}  // namespace

extern const Reader kWpgReader{"WPG", 0, Identify, ReadHeader, Decode};
extern const Writer kWpgWriter{kFormat, Encode};

}  // namespace imaging
