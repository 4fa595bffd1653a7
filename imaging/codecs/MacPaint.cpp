// MacPaint (format 21): 576 x 720 pixels, 1 bit, a 512-byte header (a 128-byte MacBinary header
// may come first) and PackBits rows. No magic number: the sniffer checks the header version and
// that the first rows unpack to exactly one row each.
#include "imaging/codecs/PackBits.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 21, kWidth = 576, kHeight = 720, kRowBytes = 72;

bool MacBinary(ByteView d) {
  return d.size() >= 128 && d[0] == 0 && d[1] >= 1 && d[1] <= 63 && std::memcmp(d.data() + 65, "PNTG", 4) == 0;
}

// Offset of the pixel data, or 0 when this is not a MacPaint file.
size_t DataOffset(ByteView d) {
  if (MacBinary(d)) return d.size() >= 128 + 512 ? 128 + 512 : 0;
  if (d.size() < 512 + 2 * 16) return 0;
  const uint32_t version = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
  if (version > 3 || version == 1) return 0;
  // Writers pack row by row: no run of the first rows may cross a row end.
  ByteReader in(d, 512);
  for (int y = 0; y < 16; ++y) {
    size_t n = 0;
    while (n < kRowBytes) {
      if (in.atEnd()) return 0;
      const int c = int8_t(in.u8());
      if (c == -128) return 0;
      const size_t k = c >= 0 ? size_t(c + 1) : size_t(1 - c);
      if (n + k > kRowBytes || !in.skip(c >= 0 ? k : 1)) return 0;
      n += k;
    }
  }
  return 512;
}

int Identify(ByteView data) { return DataOffset(data) ? kFormat : -1; }

int ReadHeader(ByteView data, ImageInfo* info) {
  if (!DataOffset(data)) return kErrFormat;
  *info = {kWidth, kHeight, 1};
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  const size_t offset = DataOffset(data);
  if (!offset) return kErrFormat;
  Raster r;
  if (int s = Raster::Create(kWidth, kHeight, 1, &r); s < 0) return s;
  r.setColor(0, 255, 255, 255);
  r.setColor(1, 0, 0, 0);
  // One stream: a run may cross a row end in files from careless writers.
  Bytes bits(size_t(kRowBytes) * kHeight, 0);
  ByteReader in(data, offset);
  const size_t got = UnpackBits(in, bits.data(), bits.size());
  const int rows = int(got / kRowBytes);
  if (rows == 0) return kErrCorrupt;
  for (int y = 0; y < rows; ++y) std::memcpy(r.row(y), &bits[size_t(y) * kRowBytes], kRowBytes);
  *out = std::move(r);  // a cut file keeps its complete rows, the rest stays white
  return rows < kHeight ? kPartial : kOk;
}

}  // namespace

extern const Reader kMacPaintReader{"MacPaint", 2, Identify, ReadHeader, Decode};

}  // namespace imaging
