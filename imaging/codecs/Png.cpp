// PNG (format 43) through libpng: any PNG read into 1, 4, 8 or 24 bits with alpha flattened onto
// white; 1/4/8-bit images written as palette PNGs, 24-bit as RGB.
#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <libdeflate.h>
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

// The data up to the first chunk whose declared length runs past its end. libpng allocates (and clears)
// a chunk's declared length before it reads the chunk, so a length the data cannot hold must never reach
// it: the data seems to end where that chunk starts, which leaves a picture read before it whole. Image
// data is read in pieces, whatever its length: a cut IDAT stays, for the rows it holds.
size_t FramedSize(ByteView data) {
  ByteReader in(data, sizeof kSignature);
  while (in.remaining() >= 8) {
    const size_t start = in.pos();
    const uint32_t length = in.u32be();
    const ByteView type = in.bytes(4);
    if (uint64_t(length) + 4 > in.remaining()) return std::memcmp(type.data(), "IDAT", 4) == 0 ? data.size() : start;
    in.skip(size_t(length) + 4);
  }
  return data.size();
}

// The most libpng may allocate for one chunk's inflated data (a colour profile): its usual build's
// limit, set here whatever the system's build chose. A larger profile is dropped and the picture kept.
constexpr png_alloc_size_t kChunkAllocMax = 8'000'000;
// The ancillary chunks libpng keeps in memory at most (text, suggested palettes, unknown chunks).
constexpr png_uint_32 kChunkCacheMax = 1000;
// Chunks nothing here uses, skipped unread: text (zTXt and iTXt compressed) and suggested palettes.
constexpr png_byte kIgnoredChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                       'i', 'T', 'X', 't', 0, 's', 'P', 'L', 'T', 0};

bool Open(ReadState* st, ByteView data) {
  st->input = {data.first(FramedSize(data)), 0};
  st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
  if (!st->png) return false;
  st->info = png_create_info_struct(st->png);
  if (!st->info) return false;
  png_set_read_fn(st->png, &st->input, ReadData);
  // The pixel count is checked by our own limit; the sides are held to ours here already.
  png_set_user_limits(st->png, png_uint_32(kMaxSide), png_uint_32(kMaxSide));
  png_set_chunk_malloc_max(st->png, kChunkAllocMax);
  png_set_chunk_cache_max(st->png, kChunkCacheMax);
  png_set_keep_unknown_chunks(st->png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, int(sizeof kIgnoredChunks / 5));
  return true;
}

void ReadLayout(ReadState* st) {
  png_read_info(st->png, st->info);
  Layout& l = st->layout;
  png_get_IHDR(st->png, st->info, &l.width, &l.height, &l.bitDepth, &l.colorType, &l.interlace, nullptr, nullptr);
  l.hasTrns = png_get_valid(st->png, st->info, PNG_INFO_tRNS) != 0;
  l.bits = OutputBits(l);
}

// The colour profile (iCCP, inflated) and the Exif block (eXIf) of the chunks before the pixels.
void CollectMeta(ReadState* st, PictureMeta* meta) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(st->png, st->info, &name, &compression, &profile, &length) && profile && length > 0)
    meta->iccProfile.assign(profile, profile + length);
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (png_get_eXIf_1(st->png, st->info, &exifLength, &exif) && exif && exifLength > 0) {
    meta->exif.assign(exif, exif + exifLength);
    meta->orientation = ExifOrientation(meta->exif);
  }
}

int ReadMeta(ByteView data, PictureMeta* meta) {
  ReadState st;
  if (!Open(&st, data)) return kErrNoMemory;
  if (setjmp(png_jmpbuf(st.png))) return kErrCorrupt;
  ReadLayout(&st);
  CollectMeta(&st, meta);
  return kOk;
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

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  ReadState st;
  if (!Open(&st, data)) return kErrNoMemory;
  if (setjmp(png_jmpbuf(st.png))) {
    // A cut stream keeps its complete rows (interlaced pictures are complete only at the end); an
    // error after the last row (a cut before IEND) leaves the picture whole.
    if (st.rowsDone == 0 || st.layout.interlace != PNG_INTERLACE_NONE || st.image.empty()) return kErrCorrupt;
    const bool whole = st.rowsDone == int(st.layout.height);
    *out = std::move(st.image);
    return whole ? kOk : kPartial;
  }
  ReadLayout(&st);
  if (options.meta) CollectMeta(&st, options.meta);
  const Layout& l = st.layout;
  // The file must hold the rows' bytes at Deflate's best ratio (the filter bytes not even counted).
  const int channels = png_get_channels(st.png, st.info);
  const uint64_t raw = (uint64_t(l.width) * uint64_t(channels) * uint64_t(l.bitDepth) + 7) / 8 * l.height;
  if (int s = CheckImageSize(int64_t(l.width), int64_t(l.height), l.bits); s < 0) return s;
  if (int s = CheckDataHolds(uint64_t(data.size()) * kDeflateMaxRatio, raw); s < 0) return s;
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

// --- 24-bit pictures: our own filtering and libdeflate ------------------------------------------
// libpng's zlib at a level that compresses well is slower than the peers' whole save; libdeflate
// compresses better at level 6 in less time, on the whole filtered picture at once.
constexpr int kDeflateLevel = 6;

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters one RGB row (`prev` is the row above, zeros for the first) into out[0] (the filter type)
// and out[1 .. n]: each of the five filters is tried and the one with the least sum of absolute
// signed bytes kept, the usual per-row heuristic.
template <int kType>
inline int Predict(int a, int b, int c) {
  if constexpr (kType == 0) return 0;
  if constexpr (kType == 1) return a;
  if constexpr (kType == 2) return b;
  if constexpr (kType == 3) return (a + b) >> 1;
  return Paeth(a, b, c);
}

// One filter over the row; the first pixel has no left neighbour, the rest run without branches.
template <int kType>
uint64_t TryFilter(const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* trial) {
  uint64_t sum = 0;
  for (size_t i = 0; i < std::min<size_t>(3, n); ++i) {
    const uint8_t v = uint8_t(row[i] - Predict<kType>(0, prev[i], 0));
    trial[i] = v;
    sum += uint32_t(std::abs(int(int8_t(v))));
  }
  uint32_t part = 0;  // 8-bit sums of at most a row of 2^24 bytes fit
  for (size_t i = 3; i < n; ++i) {
    const uint8_t v = uint8_t(row[i] - Predict<kType>(row[i - 3], prev[i], prev[i - 3]));
    trial[i] = v;
    const int s = int8_t(v);
    part += uint32_t(s < 0 ? -s : s);
  }
  return sum + part;
}

void FilterRow(const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* trial, uint8_t* out) {
  using Try = uint64_t (*)(const uint8_t*, const uint8_t*, size_t, uint8_t*);
  static constexpr Try kTry[5] = {TryFilter<0>, TryFilter<1>, TryFilter<2>, TryFilter<3>, TryFilter<4>};
  uint64_t best = UINT64_MAX;
  for (int type = 0; type < 5; ++type) {
    const uint64_t sum = kTry[type](row, prev, n, trial);
    if (sum < best) {
      best = sum;
      out[0] = uint8_t(type);
      std::memcpy(out + 1, trial, n);
    }
  }
}

void PutU32(Bytes* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out->insert(out->end(), b, b + 4);
}

// Appends a chunk whose data the caller has already placed after the 8 bytes of length and type.
void CloseChunk(Bytes* out, size_t start) {
  const uint32_t length = uint32_t(out->size() - start - 8);
  for (int i = 0; i < 4; ++i) (*out)[start + size_t(i)] = uint8_t(length >> (24 - 8 * i));
  PutU32(out, libdeflate_crc32(0, out->data() + start + 4, out->size() - start - 4));
}

int EncodeRgb(const Raster& image, Bytes* out) {
  const size_t w = size_t(image.width()), h = size_t(image.height()), n = w * 3;
  std::vector<uint8_t> filtered((n + 1) * h), rgb(n * 2), trial(n);
  uint8_t* cur = rgb.data();
  uint8_t* prev = rgb.data() + n;
  std::fill(prev, prev + n, 0);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* bgr = image.row(int(y));
    for (size_t x = 0; x < w; ++x)
      cur[3 * x] = bgr[3 * x + 2], cur[3 * x + 1] = bgr[3 * x + 1], cur[3 * x + 2] = bgr[3 * x];
    FilterRow(cur, prev, n, trial.data(), filtered.data() + y * (n + 1));
    std::swap(cur, prev);
  }
  libdeflate_compressor* z = libdeflate_alloc_compressor(kDeflateLevel);
  if (!z) return kErrNoMemory;
  const size_t bound = libdeflate_zlib_compress_bound(z, filtered.size());
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out->assign(kSignature, kSignature + 8);
  size_t start = out->size();
  PutU32(out, 0);
  out->insert(out->end(), {'I', 'H', 'D', 'R'});
  PutU32(out, uint32_t(w));
  PutU32(out, uint32_t(h));
  out->insert(out->end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  CloseChunk(out, start);
  // One IDAT: a chunk may hold up to 2^31 - 1 bytes, far more than the pixel limit's data.
  start = out->size();
  PutU32(out, 0);
  out->insert(out->end(), {'I', 'D', 'A', 'T'});
  const size_t at = out->size();
  out->resize(at + bound);
  const size_t size = libdeflate_zlib_compress(z, filtered.data(), filtered.size(), out->data() + at, bound);
  libdeflate_free_compressor(z);
  if (size == 0) {
    out->clear();
    return kErrNoMemory;
  }
  out->resize(at + size);
  CloseChunk(out, start);
  start = out->size();
  PutU32(out, 0);
  out->insert(out->end(), {'I', 'E', 'N', 'D'});
  CloseChunk(out, start);
  return kOk;
}

int Encode(const Raster& image, const EncodeOptions&, Bytes* out) {
  const int bits = image.bits();
  if (bits == 24) {
    try {
      return EncodeRgb(image, out);
    } catch (const std::bad_alloc&) {
      out->clear();
      return kErrNoMemory;
    }
  }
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
  png_set_IHDR(st.png, st.info, png_uint_32(image.width()), png_uint_32(image.height()), bits, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  for (int i = 0; i < image.colors(); ++i)
    pal[i] = {image.palette()[i].red, image.palette()[i].green, image.palette()[i].blue};
  png_set_PLTE(st.png, st.info, pal, image.colors());
  png_write_info(st.png, st.info);
  for (int y = 0; y < image.height(); ++y) png_write_row(st.png, const_cast<png_bytep>(image.row(y)));
  png_write_end(st.png, nullptr);
  return kOk;
}

}  // namespace

extern const Reader kPngReader{"PNG", 0, Identify, ReadHeader, Decode, nullptr, ReadMeta};
extern const Writer kPngWriter{kFormatPng, Encode};

}  // namespace imaging
