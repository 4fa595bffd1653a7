// Photoshop (format 41), read only: the merged image of a version 1 file, raw or RLE (PackBits
// rows with a table of row lengths), planar channels; bitmap, grey, indexed, RGB, CMYK, duotone
// and multichannel modes at 1, 8 or 16 bits per channel (16 scaled to 8). Extra channels are ignored.
#include <algorithm>

#include "imaging/codecs/PackBits.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 41;
enum Mode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMulti = 7, kDuotone = 8 };

struct Psd {
  int channels = 0, width = 0, height = 0, depth = 0, mode = 0;
  ByteView colorData;
  size_t imagePos = 0;
  int used() const { return mode == kRgb ? 3 : mode == kCmyk ? 4 : 1; }  // channels we read
  int outBits() const { return mode == kBitmap ? 1 : (mode == kRgb || mode == kCmyk) ? 24 : 8; }
};

int Parse(ByteView data, Psd* p) {
  ByteReader in(data);
  if (in.u32be() != 0x38425053) return kErrFormat;  // "8BPS"
  const uint16_t version = in.u16be();
  in.skip(6);
  p->channels = in.u16be();
  p->height = int(in.u32be());
  p->width = int(in.u32be());
  p->depth = in.u16be();
  p->mode = in.u16be();
  if (!in.ok()) return kErrCorrupt;
  if (version != 1) return kErrFormat;  // version 2 is the large document format
  if (p->width <= 0 || p->height <= 0 || p->channels < 1 || p->channels > 56) return kErrCorrupt;
  const int m = p->mode;
  if (m != kBitmap && m != kGrey && m != kIndexed && m != kRgb && m != kCmyk && m != kMulti && m != kDuotone) return kErrColorDepth;
  if (m == kBitmap ? p->depth != 1 : (p->depth != 8 && p->depth != 16)) return kErrColorDepth;
  if (m == kIndexed && p->depth != 8) return kErrColorDepth;
  if (p->channels < p->used()) return kErrCorrupt;
  const uint32_t colorLen = in.u32be();
  p->colorData = in.bytes(colorLen);
  in.skip(in.u32be());  // image resources
  in.skip(in.u32be());  // layers and masks
  if (!in.ok()) return kErrCorrupt;
  if (m == kIndexed && p->colorData.size() < 768) return kErrCorrupt;
  p->imagePos = in.pos();
  return CheckImageSize(p->width, p->height, p->outBits());
}

int Identify(ByteView data) { return data.size() >= 4 && std::memcmp(data.data(), "8BPS", 4) == 0 ? kFormat : -1; }

int ReadHeader(ByteView data, ImageInfo* info) {
  Psd p;
  if (int s = Parse(data, &p); s < 0) return s;
  *info = {p.width, p.height, p.outBits()};
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  Psd p;
  if (int s = Parse(data, &p); s < 0) return s;
  const int w = p.width, h = p.height, used = p.used();
  ByteReader in(data, p.imagePos);
  const uint16_t compression = in.u16be();
  if (!in.ok()) return kErrCorrupt;
  if (compression > 1) return kErrFormat;  // ZIP-compressed data is not read

  // Packed: every row of every channel has its 2-byte length; stored: all their bytes.
  const size_t rowBytes = p.depth == 1 ? size_t(w + 7) / 8 : size_t(w) * size_t(p.depth / 8);
  const uint64_t least = uint64_t(h) * uint64_t(compression == 1 ? size_t(p.channels) * 2 : size_t(used) * rowBytes);
  if (int s = CheckDataHolds(in.remaining(), least); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(w, h, p.outBits(), &r); s < 0) return s;
  if (p.mode == kBitmap) {
    r.setColor(0, 255, 255, 255);
    r.setColor(1, 0, 0, 0);
  } else if (p.mode == kIndexed) {
    for (int i = 0; i < 256; ++i) r.setColor(i, p.colorData[size_t(i)], p.colorData[256 + size_t(i)], p.colorData[512 + size_t(i)]);
  } else if (r.bits() == 8) {
    r.setGreyPalette();
  }

  // The row length table (RLE) covers every channel; the data follows it.
  ByteReader lengths(data, in.pos());
  size_t dataPos = in.pos();
  if (compression == 1) {
    const size_t table = size_t(p.channels) * size_t(h) * 2;
    if (table > in.remaining()) return kErrCorrupt;
    dataPos += table;
  }
  // Each channel's rows go straight into the picture: grey and index rows as they are, colour
  // channels into their component of each pixel (CMYK's black multiplies the three before it).
  Bytes row(rowBytes), samples(static_cast<size_t>(w));
  int rowsDone = h;  // rows complete in every channel we read
  ByteReader src(data, dataPos);
  for (int c = 0; c < used && rowsDone > 0; ++c) {
    for (int y = 0; y < h; ++y) {
      bool ok;
      if (compression == 1) {
        const size_t len = lengths.u16be();
        ByteView packed = src.bytes(std::min(len, src.remaining()));
        ok = lengths.ok() && packed.size() == len && UnpackBits(packed, row.data(), rowBytes) == rowBytes;
      } else {
        ByteView v = src.bytes(std::min(rowBytes, src.remaining()));
        std::memcpy(row.data(), v.data(), v.size());
        ok = v.size() == rowBytes;
      }
      if (!ok) {
        rowsDone = std::min(rowsDone, y);
        break;
      }
      const uint8_t* v = row.data();
      if (p.depth == 16) {
        for (int x = 0; x < w; ++x) samples[size_t(x)] = uint8_t(unsigned(row[2 * size_t(x)] << 8 | row[2 * size_t(x) + 1]) / 257);
        v = samples.data();
      }
      uint8_t* d = r.row(y);
      if (used == 1) {
        std::memcpy(d, v, p.depth == 1 ? rowBytes : size_t(w));
      } else if (c < 3) {  // red (cyan), green (magenta), blue (yellow)
        uint8_t* q = d + (2 - c);
        for (int x = 0; x < w; ++x) q[3 * x] = v[x];
      } else {  // CMYK is stored as 255 minus the ink: each component times the black's
        for (int x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k) d[3 * x + k] = uint8_t(d[3 * x + k] * v[x] / 255);
      }
    }
    if (compression == 1 && c + 1 < used) lengths.seek(in.pos() + size_t(c + 1) * size_t(h) * 2);
  }
  if (rowsDone == 0) return kErrCorrupt;
  for (int y = rowsDone; y < h; ++y) std::memset(r.row(y), 0, r.stride());
  *out = std::move(r);  // a cut file keeps the rows complete in every channel
  return rowsDone < h ? kPartial : kOk;
}

}  // namespace

extern const Reader kPsdReader{"Photoshop", 0, Identify, ReadHeader, Decode};

}  // namespace imaging
