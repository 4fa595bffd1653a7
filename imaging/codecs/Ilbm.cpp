// IFF ILBM (format 26), read only: FORM ILBM with BMHD, CMAP, CAMG and BODY; uncompressed or
// ByteRun1 rows; 1 to 8 planes with a colour map (extra half-brite), HAM6/HAM8, 24 and 32 planes
// of true colour; a mask plane is skipped. The chunky FORM PBM variant is read too.
#include <algorithm>

#include "imaging/codecs/Bitplanes.h"
#include "imaging/codecs/PackBits.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 26;
constexpr uint32_t kCamgEhb = 0x80, kCamgHam = 0x800;

bool Tag(ByteView d, size_t at, const char* t) { return d.size() >= at + 4 && std::memcmp(d.data() + at, t, 4) == 0; }

struct Ilbm {
  int width = 0, height = 0, planes = 0, masking = 0, compression = 0;
  bool chunky = false;  // FORM PBM
  uint32_t camg = 0;
  int colors = 0;
  Rgbq map[256] = {};
  ByteView body;
  bool ham() const { return (camg & kCamgHam) && (planes == 6 || planes == 8); }
  int outBits() const {
    if (chunky) return 8;
    if (ham() || planes > 8) return 24;
    return planes == 1 ? 1 : planes <= 4 ? 4 : 8;
  }
};

int Parse(ByteView data, Ilbm* f) {
  if (!Tag(data, 0, "FORM") || !(Tag(data, 8, "ILBM") || Tag(data, 8, "PBM "))) return kErrFormat;
  f->chunky = Tag(data, 8, "PBM ");
  ByteReader in(data, 12);
  bool haveHeader = false;
  while (in.remaining() >= 8) {
    const size_t at = in.pos();
    in.skip(4);
    const uint32_t len = in.u32be();
    const size_t avail = std::min(size_t(len), in.remaining());
    ByteReader c(data.subspan(in.pos(), avail));
    if (Tag(data, at, "BMHD")) {
      f->width = c.u16be(), f->height = c.u16be();
      c.skip(4);
      f->planes = c.u8(), f->masking = c.u8(), f->compression = c.u8();
      if (!c.ok()) return kErrCorrupt;
      haveHeader = true;
    } else if (Tag(data, at, "CMAP")) {
      f->colors = int(std::min<size_t>(avail / 3, 256));
      for (int i = 0; i < f->colors; ++i) {
        const uint8_t r = c.u8(), g = c.u8(), b = c.u8();
        f->map[i] = Rgbq{b, g, r, 0};
      }
    } else if (Tag(data, at, "CAMG")) {
      f->camg = c.u32be();
    } else if (Tag(data, at, "BODY")) {
      f->body = data.subspan(in.pos(), avail);  // a cut body keeps what there is
      break;
    }
    if (!in.skip(std::min(size_t(len) + (len & 1), in.remaining()))) break;
  }
  if (!haveHeader || f->body.empty()) return kErrCorrupt;
  const int p = f->planes;
  if (f->chunky ? p != 8 : !((p >= 1 && p <= 8) || p == 24 || p == 32)) return kErrColorDepth;
  if (f->compression > 1) return kErrFormat;
  if ((f->camg & kCamgEhb) && p == 6 && !f->ham())
    for (int i = 0; i < 32; ++i) {
      const Rgbq c = f->map[i];
      f->map[32 + i] = Rgbq{uint8_t(c.blue >> 1), uint8_t(c.green >> 1), uint8_t(c.red >> 1), 0};
    }
  if (f->colors == 0 && !f->ham() && p <= 8)  // no colour map: a grey ramp
    for (int i = 0, n = 1 << p; i < n; ++i) {
      const uint8_t v = uint8_t(i * 255 / (n - 1));
      f->map[i] = Rgbq{v, v, v, 0};
    }
  return CheckImageSize(f->width, f->height, f->outBits());
}

int Identify(ByteView data) {
  return Tag(data, 0, "FORM") && (Tag(data, 8, "ILBM") || Tag(data, 8, "PBM ")) ? kFormat : -1;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  Ilbm f;
  if (int s = Parse(data, &f); s < 0) return s;
  *info = {f.width, f.height, f.outBits()};
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  Ilbm f;
  if (int s = Parse(data, &f); s < 0) return s;
  const int w = f.width, h = f.height, bits = f.outBits();
  const size_t planeBytes = f.chunky ? size_t(w + 1) / 2 * 2 : size_t(w + 15) / 16 * 2;
  const int stored = f.chunky ? 1 : f.planes + (f.masking == 1 ? 1 : 0);
  const size_t rowLen = planeBytes * size_t(stored);
  // Packed rows take at least a run per 128 bytes each (runs do not cross rows), stored ones all their
  // bytes: a shorter body is refused before the picture is allocated.
  const uint64_t least = f.compression == 1 ? uint64_t(h) * LeastRunBytes(rowLen, kPackBitsRunBytes, kPackBitsRunMax)
                                            : uint64_t(h) * rowLen;
  if (int s = CheckDataHolds(f.body.size(), least); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(w, h, bits, &r); s < 0) return s;
  for (int i = 0; i < r.colors(); ++i) r.palette()[i] = f.map[i];
  Bytes row(rowLen), index(size_t(w) + 8), chan(size_t(w) * 4);
  ByteReader in(f.body);
  int y = 0;
  for (; y < h; ++y) {
    // Each row holds its planes in turn (then the mask); runs may cross planes, not rows.
    size_t got;
    if (f.compression == 1) {
      got = UnpackBits(in, row.data(), rowLen);
    } else {
      ByteView v = in.bytes(std::min(rowLen, in.remaining()));
      std::memcpy(row.data(), v.data(), v.size());
      got = v.size();
    }
    if (got < rowLen) break;
    uint8_t* d = r.row(y);
    if (f.chunky) {
      std::memcpy(d, row.data(), size_t(w));
      continue;
    }
    if (f.planes > 8) {  // 8 planes each of red, green, blue (and alpha, ignored)
      std::memset(chan.data(), 0, size_t(w) * 3);
      for (int c = 0; c < 3; ++c)
        for (int p = 0; p < 8; ++p) AddPlane(&row[planeBytes * size_t(c * 8 + p)], w, p, &chan[size_t(c) * w]);
      for (int x = 0; x < w; ++x) d[3 * x] = chan[2 * size_t(w) + x], d[3 * x + 1] = chan[size_t(w) + x], d[3 * x + 2] = chan[x];
      continue;
    }
    std::memset(index.data(), 0, size_t(w));
    for (int p = 0; p < f.planes; ++p) AddPlane(&row[planeBytes * size_t(p)], w, p, index.data());
    if (!f.ham()) {
      PackIndices(index.data(), w, bits, d);
      continue;
    }
    // Hold-and-modify: the top two bits keep a palette colour or change the high bits of one
    // component of the pixel before, whose low bits stay.
    const int dataBits = f.planes - 2, low = 8 - dataBits;
    const unsigned mask = (1u << dataBits) - 1, keep = (1u << low) - 1;
    uint8_t red = f.map[0].red, green = f.map[0].green, blue = f.map[0].blue;
    auto modify = [&](uint8_t old, unsigned value) { return uint8_t(value << low | (old & keep)); };
    for (int x = 0; x < w; ++x) {
      const unsigned v = index[x], value = v & mask;
      switch (v >> dataBits) {
        case 0: red = f.map[value].red, green = f.map[value].green, blue = f.map[value].blue; break;
        case 1: blue = modify(blue, value); break;
        case 2: red = modify(red, value); break;
        default: green = modify(green, value); break;
      }
      d[3 * x] = blue, d[3 * x + 1] = green, d[3 * x + 2] = red;
    }
  }
  if (y == 0) return kErrCorrupt;
  *out = std::move(r);  // a cut body keeps the rows that were complete
  return y < h ? kPartial : kOk;
}

}  // namespace

extern const Reader kIlbmReader{"IFF ILBM", 0, Identify, ReadHeader, Decode};

}  // namespace imaging
