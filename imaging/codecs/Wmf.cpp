// Windows Metafile (format 6), the raster part: the reader walks the records and draws the DIB
// records (StretchDIBits, DibStretchBlt, SetDIBitsToDevice) onto a canvas of the picture's frame;
// a metafile with drawing records only is refused. The writer stores a placeable metafile with
// one StretchDIBits record holding the packed DIB.
#include <algorithm>
#include <cmath>

#include "imaging/codecs/Wmf.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 6;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint16_t kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kStretchDib = 0x0F43,
                   kDibStretchBlt = 0x0B41, kSetDibToDev = 0x0D33, kEof = 0x0000;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// One DIB record: where it goes and the packed DIB it carries.
struct DibRecord {
  Box dest;  // logical units; negative sizes mirror
  Box src;   // DIB pixels
  ByteView dib;
};

struct Picture {
  Box frame;
  bool haveFrame = false;
  std::vector<DibRecord> dibs;
};

bool Placeable(ByteView d) { return d.size() >= 22 && d[0] == 0xD7 && d[1] == 0xCD && d[2] == 0xC6 && d[3] == 0x9A; }

// A metafile header: memory or disk type, 9 words, version 1 or 3.
bool MetaHeader(ByteView d, size_t at) {
  if (d.size() < at + 18) return false;
  const uint8_t* p = d.data() + at;
  return (p[0] == 1 || p[0] == 2) && p[1] == 0 && p[2] == 9 && p[3] == 0 && (p[5] == 1 || p[5] == 3) && p[4] == 0;
}

int Parse(ByteView data, Picture* pic) {
  ByteReader in(data);
  size_t start = 0;
  Box window;
  bool haveOrg = false, haveExt = false;
  if (Placeable(data)) {
    in.skip(6);
    const int left = int16_t(in.u16le()), top = int16_t(in.u16le()), right = int16_t(in.u16le()),
              bottom = int16_t(in.u16le());
    pic->frame = {std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top)};
    pic->haveFrame = pic->frame.w > 0 && pic->frame.h > 0;
    start = 22;
  }
  if (!MetaHeader(data, start)) return start ? kErrCorrupt : kErrFormat;
  in.seek(start + 2);
  const size_t headerWords = in.u16le();
  if (!in.ok() || headerWords < 9 || !in.seek(start + headerWords * 2)) return kErrCorrupt;
  while (in.remaining() >= 6) {
    const size_t recStart = in.pos();
    const uint32_t words = in.u32le();
    const uint16_t fn = in.u16le();
    if (fn == kEof) break;
    if (words < 3 || words > (in.size() - recStart) / 2) return kErrCorrupt;
    ByteReader rec(data.subspan(recStart + 6, size_t(words) * 2 - 6));
    if (fn == kSetWindowOrg) {
      window.y = int16_t(rec.u16le()), window.x = int16_t(rec.u16le());
      haveOrg = rec.ok();
    } else if (fn == kSetWindowExt) {
      window.h = int16_t(rec.u16le()), window.w = int16_t(rec.u16le());
      haveExt = rec.ok();
    } else if (fn == kStretchDib || fn == kDibStretchBlt || fn == kSetDibToDev) {
      DibRecord d;
      auto i16 = [&] { return int(int16_t(rec.u16le())); };
      if (fn == kStretchDib) {
        rec.skip(4 + 2);  // raster operation, colour usage
        d.src.h = i16(), d.src.w = i16(), d.src.y = i16(), d.src.x = i16();
        d.dest.h = i16(), d.dest.w = i16(), d.dest.y = i16(), d.dest.x = i16();
      } else if (fn == kDibStretchBlt) {
        rec.skip(4);
        d.src.h = i16(), d.src.w = i16(), d.src.y = i16(), d.src.x = i16();
        d.dest.h = i16(), d.dest.w = i16(), d.dest.y = i16(), d.dest.x = i16();
      } else {
        rec.skip(2 + 2 + 2);  // colour usage, scan count, start scan
        d.src.y = i16(), d.src.x = i16();
        d.dest.h = d.src.h = i16(), d.dest.w = d.src.w = i16();
        d.dest.y = i16(), d.dest.x = i16();
      }
      if (rec.ok() && rec.remaining() >= 40) {  // the blit form without a DIB carries none
        d.dib = rec.data().subspan(rec.pos());
        pic->dibs.push_back(d);
      }
    }
    in.seek(recStart + size_t(words) * 2);
  }
  if (haveOrg && haveExt && window.w != 0 && window.h != 0) {
    pic->frame = {std::min(window.x, window.x + window.w), std::min(window.y, window.y + window.h), std::abs(window.w),
                  std::abs(window.h)};
    pic->haveFrame = true;
  }
  if (pic->dibs.empty()) return kErrFormat;  // drawing records only
  if (!pic->haveFrame) {
    const Box& d = pic->dibs.front().dest;
    pic->frame = {std::min(d.x, d.x + d.w), std::min(d.y, d.y + d.h), std::abs(d.w), std::abs(d.h)};
  }
  if (pic->frame.w <= 0 || pic->frame.h <= 0) return kErrCorrupt;
  return kOk;
}

// Size of the DIB in a record: width, height and the depth the library keeps.
int DibInfo(ByteView dib, ImageInfo* info) {
  ByteReader in(dib);
  const uint32_t size = in.u32le();
  int bits;
  if (size == 12) {
    info->width = in.u16le(), info->height = in.u16le();
    in.u16le();
    bits = in.u16le();
  } else {
    info->width = int32_t(in.u32le()), info->height = int32_t(in.u32le());
    in.u16le();
    bits = in.u16le();
  }
  if (!in.ok()) return kErrCorrupt;
  if (info->height < 0 && info->height != INT32_MIN) info->height = -info->height;
  info->bits = bits == 32 ? 24 : bits;
  return CheckImageSize(info->width, info->height, info->bits);
}

// Whether a record's DIB fills the whole frame at its own size, so it is the picture.
bool CoversFrame(const Picture& pic, const DibRecord& d, const ImageInfo& di) {
  return std::min(d.dest.x, d.dest.x + d.dest.w) <= pic.frame.x && std::min(d.dest.y, d.dest.y + d.dest.h) <= pic.frame.y &&
         std::abs(d.dest.w) >= pic.frame.w && std::abs(d.dest.h) >= pic.frame.h && d.dest.w > 0 && d.dest.h > 0 &&
         d.src.x == 0 && d.src.y == 0 && d.src.w == di.width && d.src.h == di.height && d.dest.w == pic.frame.w &&
         d.dest.h == pic.frame.h;
}

// Canvas pixels per logical unit: the first DIB's own scale, so it keeps its resolution.
void CanvasSize(const Picture& pic, double* sx, double* sy, int* w, int* h) {
  const DibRecord& d = pic.dibs.front();
  *sx = d.dest.w ? std::abs(double(d.src.w) / d.dest.w) : 1.0;
  *sy = d.dest.h ? std::abs(double(d.src.h) / d.dest.h) : 1.0;
  if (*sx <= 0) *sx = 1.0;
  if (*sy <= 0) *sy = 1.0;
  *w = int(std::lround(pic.frame.w * *sx));
  *h = int(std::lround(pic.frame.h * *sy));
}

// Pixel (x, y from the top) of any library depth as blue, green, red.
void PixelBgr(const Raster& r, int x, int y, uint8_t* bgr) {
  const uint8_t* row = r.row(y);
  switch (r.bits()) {
    case 24: bgr[0] = row[3 * x], bgr[1] = row[3 * x + 1], bgr[2] = row[3 * x + 2]; return;
    case 16: {
      const unsigned v = unsigned(row[2 * x] | row[2 * x + 1] << 8);
      const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
      bgr[0] = uint8_t(b5 << 3 | b5 >> 2), bgr[1] = uint8_t(g5 << 3 | g5 >> 2), bgr[2] = uint8_t(r5 << 3 | r5 >> 2);
      return;
    }
    default: {
      const Rgbq c = r.palette()[PixelIndex(row, x, r.bits())];
      bgr[0] = c.blue, bgr[1] = c.green, bgr[2] = c.red;
    }
  }
}

// Draws one DIB by its destination box, nearest neighbour, onto a 24-bit canvas.
void Draw(const Picture& pic, const DibRecord& d, const Raster& dib, double sx, double sy, Raster* canvas) {
  const int cw = canvas->width(), ch = canvas->height();
  const double x0 = (d.dest.x - pic.frame.x) * sx, y0 = (d.dest.y - pic.frame.y) * sy;
  const double x1 = x0 + d.dest.w * sx, y1 = y0 + d.dest.h * sy;
  const int left = std::max(0, int(std::lround(std::min(x0, x1)))), right = std::min(cw, int(std::lround(std::max(x0, x1))));
  const int top = std::max(0, int(std::lround(std::min(y0, y1)))), bottom = std::min(ch, int(std::lround(std::max(y0, y1))));
  if (left >= right || top >= bottom || d.src.w == 0 || d.src.h == 0) return;
  // The source box counts its y from the DIB's bottom row.
  const int srcTop = dib.height() - d.src.y - std::abs(d.src.h);
  for (int y = top; y < bottom; ++y) {
    const double fy = (y + 0.5 - y0) / (y1 - y0);
    const int sy2 = srcTop + std::clamp(int(fy * std::abs(d.src.h)), 0, std::abs(d.src.h) - 1);
    if (sy2 < 0 || sy2 >= dib.height()) continue;
    uint8_t* out = canvas->row(y);
    for (int x = left; x < right; ++x) {
      const double fx = (x + 0.5 - x0) / (x1 - x0);
      const int sx2 = d.src.x + std::clamp(int(fx * std::abs(d.src.w)), 0, std::abs(d.src.w) - 1);
      if (sx2 < 0 || sx2 >= dib.width()) continue;
      PixelBgr(dib, sx2, sy2, out + 3 * x);
    }
  }
}

}  // namespace

extern const Reader kBmpReader;

namespace {

// A record's DIB as a library image. Run-length DIBs go through the BMP reader behind a file header.
int DibRaster(ByteView dib, Raster* out) {
  if (int s = Raster::CopyFrom(dib.data(), dib.size(), out); s >= 0) return s;
  ByteReader in(dib);
  const uint32_t size = in.u32le();
  in.skip(10);
  const uint16_t bits = in.u16le();
  const uint32_t compression = in.u32le();
  in.skip(12);
  const uint32_t used = in.u32le();
  if (!in.ok() || size < 40 || size > dib.size() || (compression != 1 && compression != 2)) return kErrCorrupt;
  const uint32_t colours = used ? std::min<uint32_t>(used, 256) : (bits <= 8 ? 1u << bits : 0);
  Bytes file;
  ByteWriter w(&file);
  w.u8('B'), w.u8('M'), w.u32le(uint32_t(14 + dib.size())), w.u32le(0), w.u32le(14 + size + colours * 4);
  w.bytes(dib.data(), dib.size());
  return kBmpReader.decode(ByteView(file.data(), file.size()), DecodeOptions{}, out);
}

}  // namespace

int IdentifyWmf(ByteView data) {
  if (Placeable(data)) return kFormat;
  return MetaHeader(data, 0) ? kFormat : -1;
}

int ReadWmfHeader(ByteView data, ImageInfo* info) {
  Picture pic;
  if (int s = Parse(data, &pic); s < 0) return s;
  ImageInfo di;
  if (int s = DibInfo(pic.dibs.front().dib, &di); s < 0) return s;
  if (CoversFrame(pic, pic.dibs.front(), di)) {
    *info = di;
    return kOk;
  }
  double sx, sy;
  CanvasSize(pic, &sx, &sy, &info->width, &info->height);
  info->bits = 24;
  return CheckImageSize(info->width, info->height, 24);
}

int DecodeWmf(ByteView data, const DecodeOptions&, Raster* out) {
  Picture pic;
  if (int s = Parse(data, &pic); s < 0) return s;
  const DibRecord& first = pic.dibs.front();
  ImageInfo di;
  if (int s = DibInfo(first.dib, &di); s < 0) return s;
  if (CoversFrame(pic, first, di)) {  // the usual raster metafile: its DIB is the picture
    if (int s = DibRaster(first.dib, out); s < 0) return s == kErrFormat ? kErrCorrupt : s;
    return kOk;
  }
  double sx, sy;
  int w, h;
  CanvasSize(pic, &sx, &sy, &w, &h);
  // The paper around the pictures is background: beyond kBackgroundFill pixels the canvas may be no
  // larger than the pictures' pixels (as many as their bytes could hold, run-coded at best).
  uint64_t held = 0;
  for (const DibRecord& d : pic.dibs) {
    ImageInfo info;
    if (DibInfo(d.dib, &info) < 0) continue;
    held += std::min(uint64_t(info.width) * uint64_t(info.height), uint64_t(d.dib.size()) * kBmpRleMaxPixelsPerByte);
  }
  if (uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0)) > std::max(held, kBackgroundFill)) return kErrCorrupt;
  Raster canvas;
  if (int s = Raster::Create(w, h, 24, &canvas); s < 0) return s;
  std::memset(canvas.pixels(), 0xFF, canvas.imageBytes());  // white paper
  int drawn = 0;
  for (const DibRecord& d : pic.dibs) {
    ImageInfo info;
    if (DibInfo(d.dib, &info) < 0) continue;
    Raster dib;
    if (DibRaster(d.dib, &dib) < 0) continue;  // a damaged DIB is skipped
    Draw(pic, d, dib, sx, sy, &canvas);
    ++drawn;
  }
  if (!drawn) return kErrCorrupt;
  *out = std::move(canvas);
  return kOk;
}

int EncodeWmf(const Raster& img, const EncodeOptions&, Bytes* out) {
  const int width = img.width(), height = img.height();
  if (width > 0x7FFF || height > 0x7FFF) return kErrDepth;  // logical coordinates are 16-bit
  const size_t dibBytes = 40 + size_t(img.colors()) * 4 + img.imageBytes();
  const size_t recordWords = (6 + 22 + dibBytes) / 2;
  const size_t totalWords = 9 + 5 + 5 + recordWords + 3;
  if (totalWords > 0xFFFFFFFFu) return kErrDepth;
  ByteWriter w(out);
  out->reserve(22 + totalWords * 2);
  // Placeable header: the frame in units of 1/96 inch, so the picture is one unit per pixel.
  const uint16_t head[10] = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(width), uint16_t(height), 96, 0, 0};
  uint16_t sum = 0;
  for (uint16_t v : head) w.u16le(v), sum ^= v;
  w.u16le(sum);
  // Metafile header.
  w.u16le(1), w.u16le(9), w.u16le(0x0300), w.u32le(uint32_t(totalWords)), w.u16le(0), w.u32le(uint32_t(recordWords)),
      w.u16le(0);
  w.u32le(5), w.u16le(kSetWindowOrg), w.u16le(0), w.u16le(0);
  w.u32le(5), w.u16le(kSetWindowExt), w.u16le(uint16_t(height)), w.u16le(uint16_t(width));
  w.u32le(uint32_t(recordWords)), w.u16le(kStretchDib);
  w.u32le(0x00CC0020), w.u16le(0);  // source copy, RGB colours
  w.u16le(uint16_t(height)), w.u16le(uint16_t(width)), w.u16le(0), w.u16le(0);
  w.u16le(uint16_t(height)), w.u16le(uint16_t(width)), w.u16le(0), w.u16le(0);
  DibHeader dh{};
  dh.size = 40, dh.width = width, dh.height = height, dh.planes = 1, dh.bitCount = uint16_t(img.bits());
  dh.sizeImage = uint32_t(img.imageBytes());
  dh.clrUsed = uint32_t(img.colors());
  w.bytes(&dh, sizeof dh);
  w.bytes(img.palette(), size_t(img.colors()) * 4);
  w.bytes(img.pixels(), img.imageBytes());
  w.u32le(3), w.u16le(kEof);
  return kOk;
}

extern const Reader kWmfReader{"WMF", 1, IdentifyWmf, ReadWmfHeader, DecodeWmf};
extern const Writer kWmfWriter{kFormat, EncodeWmf};

}  // namespace imaging
