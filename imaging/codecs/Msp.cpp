// Microsoft Paint (format 30), read only: version 1 ("DanM", raw rows) and version 2 ("LinS",
// a row map of packed lengths, then run-length rows). 1 bit, 0 black and 1 white.
#include <algorithm>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 30;
constexpr size_t kHeader = 32;

int Version(ByteView d) {
  if (d.size() < 4) return 0;
  if (d[0] == 'D' && d[1] == 'a' && d[2] == 'n' && d[3] == 'M') return 1;
  if (d[0] == 'L' && d[1] == 'i' && d[2] == 'n' && d[3] == 'S') return 2;
  return 0;
}

int Identify(ByteView data) { return Version(data) && data.size() >= kHeader ? kFormat : -1; }

int Size(ByteView data, int* w, int* h) {
  if (!Version(data)) return kErrFormat;
  ByteReader in(data, 4);
  *w = in.u16le(), *h = in.u16le();
  if (!in.ok() || data.size() < kHeader) return kErrCorrupt;
  return CheckImageSize(*w, *h, 1);
}

int ReadHeader(ByteView data, ImageInfo* info) {
  if (int s = Size(data, &info->width, &info->height); s < 0) return s;
  info->bits = 1;
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  int w, h;
  if (int s = Size(data, &w, &h); s < 0) return s;
  // A packed file has its row map of 2 bytes a row; a stored one keeps what rows it has (at 1 bit
  // and 65535 × 65535 at most, the picture stays small).
  if (Version(data) != 1)
    if (int s = CheckDataHolds(data.size() - kHeader, uint64_t(h) * 2); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(w, h, 1, &r); s < 0) return s;
  r.setColor(0, 0, 0, 0);
  r.setColor(1, 255, 255, 255);
  const size_t rowBytes = size_t(w + 7) / 8;
  int y = 0;
  if (Version(data) == 1) {
    ByteReader in(data, kHeader);
    for (; y < h; ++y) {
      ByteView v = in.bytes(rowBytes);
      if (v.empty()) break;
      std::memcpy(r.row(y), v.data(), rowBytes);
    }
  } else {
    ByteReader map(data, kHeader);
    size_t pos = kHeader + 2 * size_t(h);
    if (pos > data.size()) return kErrCorrupt;
    for (; y < h; ++y) {
      const size_t len = map.u16le();
      uint8_t* d = r.row(y);
      if (len == 0) {  // an empty entry is a white row
        std::memset(d, 0xFF, rowBytes);
        continue;
      }
      if (len > data.size() - pos) break;
      ByteReader in(data.subspan(pos, len));
      pos += len;
      size_t x = 0;
      while (x < rowBytes && !in.atEnd()) {
        const uint8_t type = in.u8();
        if (type == 0) {  // a run: count, value
          const size_t n = in.u8();
          const uint8_t v = in.u8();
          if (!in.ok()) break;
          const size_t k = std::min(n, rowBytes - x);
          std::memset(d + x, v, k);
          x += k;
        } else {  // `type` literal bytes
          ByteView lit = in.bytes(std::min(size_t(type), in.remaining()));
          const size_t k = std::min(lit.size(), rowBytes - x);
          std::memcpy(d + x, lit.data(), k);
          x += k;
        }
      }
      if (x < rowBytes) std::memset(d + x, 0xFF, rowBytes - x);  // a short row ends in white
    }
  }
  if (y == 0) return kErrCorrupt;
  for (int rest = y; rest < h; ++rest) std::memset(r.row(rest), 0xFF, rowBytes);
  *out = std::move(r);  // a cut file keeps the rows that were complete, the rest white
  return y < h ? kPartial : kOk;
}

}  // namespace

extern const Reader kMspReader{"MSP", 0, Identify, ReadHeader, Decode};

}  // namespace imaging
