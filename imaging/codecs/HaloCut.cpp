// Dr. Halo CUT (format 31), read only: width, height, a reserved word, then per line a byte count
// and runs (a count byte: 0 ends the line, high bit set repeats the next byte, else literals).
// The palette lives in a companion file that a memory buffer does not have: a grey ramp is used.
// No magic number: the sniffer checks that the first lines are well formed.
#include <algorithm>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 31;

// Decodes one line's runs into `row` (may be null); the pixels written, or -1 when malformed
// (no end code, or more pixels than the line holds).
int DecodeLine(ByteView line, int width, uint8_t* row) {
  ByteReader in(line);
  int x = 0;
  while (!in.atEnd()) {
    const uint8_t c = in.u8();
    const int n = c & 0x7F;
    if (n == 0) return x;
    if (x + n > width) return -1;
    if (c & 0x80) {
      const uint8_t v = in.u8();
      if (!in.ok()) return -1;
      if (row) std::memset(row + x, v, size_t(n));
    } else {
      ByteView lit = in.bytes(size_t(n));
      if (lit.empty()) return -1;
      if (row) std::memcpy(row + x, lit.data(), size_t(n));
    }
    x += n;
  }
  return -1;
}

// The size is sane and the first lines (those the data holds, at least one) are well formed.
bool Plausible(ByteView data) {
  ByteReader in(data);
  const int w = in.u16le(), h = in.u16le(), reserved = in.u16le();
  if (!in.ok() || w == 0 || h == 0 || reserved != 0) return false;
  int good = 0;
  for (int y = 0; y < std::min(h, 8); ++y) {
    const size_t len = in.u16le();
    if (!in.ok() || len > in.remaining()) break;  // a cut file
    if (len == 0 || DecodeLine(in.bytes(len), w, nullptr) != w) return false;
    ++good;
  }
  return good > 0;
}

int Identify(ByteView data) { return Plausible(data) ? kFormat : -1; }

int ReadHeader(ByteView data, ImageInfo* info) {
  if (!Plausible(data)) return kErrFormat;
  ByteReader in(data);
  info->width = in.u16le(), info->height = in.u16le(), info->bits = 8;
  return CheckImageSize(info->width, info->height, 8);
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  ImageInfo info;
  if (int s = ReadHeader(data, &info); s < 0) return s;
  // Every line starts with its 2-byte length.
  if (int s = CheckDataHolds(data.size() - 6, uint64_t(info.height) * 2); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(info.width, info.height, 8, &r); s < 0) return s;
  r.setGreyPalette();
  ByteReader in(data, 6);
  int y = 0;
  for (; y < info.height; ++y) {
    const size_t len = in.u16le();
    ByteView line = in.bytes(len);
    if (!in.ok() || DecodeLine(line, info.width, r.row(y)) < 0) break;
  }
  if (y == 0) return kErrCorrupt;
  *out = std::move(r);  // a cut file keeps the lines that were complete
  return y < info.height ? kPartial : kOk;
}

}  // namespace

extern const Reader kHaloCutReader{"Halo CUT", 2, Identify, ReadHeader, Decode};

}  // namespace imaging
