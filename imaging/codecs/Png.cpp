// PNG (format 43) through libpng: any PNG read into 1, 4, 8 or 24 bits with alpha flattened onto
// white; 1/4/8-bit images written as palette PNGs, 24-bit as RGB.
#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct MemoryInput {
  ByteView data;
  size_t pos = 0;
};

void ReadData(png_structp png, png_bytep dest, size_t n) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (n > in->data.size() - in->pos) png_error(png, "truncated");
  std::memcpy(dest, in->data.data() + in->pos, n);
  in->pos += n;
}

void Warn(png_structp, png_const_charp) {}
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

int Identify(ByteView data) {
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0 ? kFormatPng : -1;
}

// What the file holds and what the decoder will make of it.
struct Layout {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  int bits = 0;          // output depth
  bool hasTrns = false;  // tRNS chunk present
};

int OutputBits(const Layout& l) {
  switch (l.colorType) {
    case PNG_COLOR_TYPE_PALETTE: return l.bitDepth == 1 ? 1 : l.bitDepth <= 4 ? 4 : 8;
    case PNG_COLOR_TYPE_GRAY:
      if (l.hasTrns && l.bitDepth == 16) return 8;
      return l.bitDepth == 1 ? 1 : l.bitDepth <= 4 ? 4 : 8;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 8;
    default: return 24;
  }
}

// libpng state with everything the jump may need kept outside the jumping frame's locals.
struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryInput input;
  Layout layout;
  Raster image;
  Bytes scratch;
  int rowsDone = 0;
  ~ReadState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

bool Open(ReadState* st, ByteView data) {
  st->input = {data, 0};
  st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
  if (!st->png) return false;
  st->info = png_create_info_struct(st->png);
  if (!st->info) return false;
  png_set_read_fn(st->png, &st->input, ReadData);
  // Pixel-count limits are ours; let libpng take any size its own format allows.
  png_set_user_limits(st->png, 0x7FFFFFFF, 0x7FFFFFFF);
  return true;
}

void ReadLayout(ReadState* st) {
  png_read_info(st->png, st->info);
  Layout& l = st->layout;
  png_get_IHDR(st->png, st->info, &l.width, &l.height, &l.bitDepth, &l.colorType, &l.interlace, nullptr, nullptr);
  l.hasTrns = png_get_valid(st->png, st->info, PNG_INFO_tRNS) != 0;
  l.bits = OutputBits(l);
}

int ReadHeader(ByteView data, ImageInfo* info) {
  ReadState st;
  if (!Open(&st, data)) return kErrNoMemory;
  if (setjmp(png_jmpbuf(st.png))) return kErrCorrupt;
  ReadLayout(&st);
  info->width = int(st.layout.width);
  info->height = int(st.layout.height);
  info->bits = st.layout.bits;
  return CheckImageSize(info->width, info->height, info->bits);
}

uint8_t OverWhite(int c, int a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

// How rows come out of libpng: straight into the raster, as one 2-bit index per byte (packed into
// nibbles here), or with an alpha channel (composited onto white here, in plain 8-bit arithmetic so
// no gamma handling of libpng's comes into it).
enum class Rows { kDirect, kNibbles, kGreyAlpha, kColourAlpha };

// Sets up the transformations and the colour table.
Rows Prepare(ReadState* st) {
  png_structp png = st->png;
  png_infop info = st->info;
  const Layout& l = st->layout;
  Raster& image = st->image;
  if (l.bitDepth == 16) png_set_scale_16(png);
  if (l.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &pal, &n);
    png_bytep alpha = nullptr;
    int na = 0;
    if (l.hasTrns) png_get_tRNS(png, info, &alpha, &na, nullptr);
    for (int i = 0; i < std::min(n, image.colors()); ++i) {
      const int a = i < na ? alpha[i] : 255;
      image.setColor(i, OverWhite(pal[i].red, a), OverWhite(pal[i].green, a), OverWhite(pal[i].blue, a));
    }
    if (l.bitDepth != 2) return Rows::kDirect;
    png_set_packing(png);
    return Rows::kNibbles;
  }
  if (l.colorType == PNG_COLOR_TYPE_GRAY) {
    if (l.bitDepth == 16 && l.hasTrns) {
      // A transparent 16-bit grey value: through an alpha channel.
      png_set_tRNS_to_alpha(png);
      image.setGreyPalette();
      return Rows::kGreyAlpha;
    }
    const int levels = 1 << std::min(l.bitDepth, 8);
    for (int i = 0; i < levels; ++i) {
      const uint8_t v = uint8_t(i * 255 / (levels - 1));
      image.setColor(i, v, v, v);
    }
    if (l.hasTrns) {
      png_color_16p trns = nullptr;
      png_get_tRNS(png, info, nullptr, nullptr, &trns);
      if (trns && trns->gray < levels) image.setColor(trns->gray, 255, 255, 255);
    }
    if (l.bitDepth != 2) return Rows::kDirect;
    png_set_packing(png);
    return Rows::kNibbles;
  }
  if (l.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    image.setGreyPalette();
    return Rows::kGreyAlpha;
  }
  png_set_bgr(png);
  if (l.hasTrns) png_set_tRNS_to_alpha(png);
  return (l.colorType & PNG_COLOR_MASK_ALPHA) || l.hasTrns ? Rows::kColourAlpha : Rows::kDirect;
}

void PackNibbles(const uint8_t* src, uint8_t* dst, size_t width) {
  for (size_t x = 0; x + 1 < width; x += 2) dst[x / 2] = uint8_t((src[x] & 0x0F) << 4 | (src[x + 1] & 0x0F));
  if (width & 1) dst[width / 2] = uint8_t((src[width - 1] & 0x0F) << 4);
}

// Turns one row as libpng gave it into the raster's row.
void FinishRow(Rows kind, const uint8_t* src, uint8_t* dst, size_t width) {
  switch (kind) {
    case Rows::kDirect: break;
    case Rows::kNibbles: PackNibbles(src, dst, width); break;
    case Rows::kGreyAlpha:
      for (size_t x = 0; x < width; ++x) dst[x] = OverWhite(src[2 * x], src[2 * x + 1]);
      break;
    case Rows::kColourAlpha:
      for (size_t x = 0; x < width; ++x, src += 4, dst += 3) {
        const int a = src[3];
        dst[0] = OverWhite(src[0], a), dst[1] = OverWhite(src[1], a), dst[2] = OverWhite(src[2], a);
      }
      break;
  }
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  ReadState st;
  if (!Open(&st, data)) return kErrNoMemory;
  if (setjmp(png_jmpbuf(st.png))) {
    // A cut stream keeps its complete rows (interlaced pictures are complete only at the end).
    if (st.rowsDone == 0 || st.layout.interlace != PNG_INTERLACE_NONE || st.image.empty()) return kErrCorrupt;
    *out = std::move(st.image);
    return kOk;
  }
  ReadLayout(&st);
  const Layout& l = st.layout;
  if (int s = Raster::Create(int(l.width), int(l.height), l.bits, &st.image); s < 0) return s;
  const Rows kind = Prepare(&st);
  const int passes = png_set_interlace_handling(st.png);
  png_read_update_info(st.png, st.info);
  const int h = int(l.height);
  const size_t width = l.width;
  if (kind == Rows::kDirect) {
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < h; ++y) {
        png_read_row(st.png, st.image.row(y), nullptr);
        if (passes == 1) st.rowsDone = y + 1;
      }
  } else {
    // Rows libpng hands out go through a scratch area: one row, or the whole picture when interlaced.
    const size_t rowBytes = png_get_rowbytes(st.png, st.info);
    st.scratch.assign(rowBytes * (passes > 1 ? size_t(h) : 1), 0);
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < h; ++y) {
        uint8_t* row = st.scratch.data() + (passes > 1 ? size_t(y) * rowBytes : 0);
        png_read_row(st.png, row, nullptr);
        if (passes == 1) {
          FinishRow(kind, row, st.image.row(y), width);
          st.rowsDone = y + 1;
        }
      }
    if (passes > 1)
      for (int y = 0; y < h; ++y) FinishRow(kind, st.scratch.data() + size_t(y) * rowBytes, st.image.row(y), width);
  }
  png_read_end(st.png, nullptr);
  *out = std::move(st.image);
  return kOk;
}

void WriteData(png_structp png, png_bytep src, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), src, src + n);
}
void Flush(png_structp) {}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteState() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

int Encode(const Raster& image, const EncodeOptions&, Bytes* out) {
  const int bits = image.bits();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return kErrDepth;
  WriteState st;
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
  if (!st.png) return kErrNoMemory;
  st.info = png_create_info_struct(st.png);
  if (!st.info) return kErrNoMemory;
  if (setjmp(png_jmpbuf(st.png))) {
    out->clear();
    return kErrNoMemory;
  }
  png_set_write_fn(st.png, out, WriteData, Flush);
  const int type = bits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(st.png, st.info, png_uint_32(image.width()), png_uint_32(image.height()), bits == 24 ? 8 : bits, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  if (bits != 24) {
    for (int i = 0; i < image.colors(); ++i) pal[i] = {image.palette()[i].red, image.palette()[i].green, image.palette()[i].blue};
    png_set_PLTE(st.png, st.info, pal, image.colors());
  }
  if (bits == 24) {
    // Photographs: the Sub filter with fast deflate writes about three times faster than adaptive
    // filtering at level 6, for files some 15 % larger.
    png_set_filter(st.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(st.png, 3);
  }
  png_write_info(st.png, st.info);
  if (bits == 24) png_set_bgr(st.png);
  for (int y = 0; y < image.height(); ++y) png_write_row(st.png, const_cast<png_bytep>(image.row(y)));
  png_write_end(st.png, nullptr);
  return kOk;
}

}  // namespace

extern const Reader kPngReader{"PNG", 0, Identify, ReadHeader, Decode};
extern const Writer kPngWriter{kFormatPng, Encode};

}  // namespace imaging
