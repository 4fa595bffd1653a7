// TIFF through libtiff: reads strips and tiles, bilevel, grey, palette, RGB (and through libtiff's
// RGBA reader CMYK, YCbCr, JPEG, 16-bit colour and planar files); writes uncompressed at 1/4/8/24 bits
// and CCITT RLE, G3, G4, LZW and PackBits at 1 bit, Deflate and LZW at every depth (a predictor for 24
// bits). The format id follows the first IFD's compression.
#include <algorithm>
#include <cstring>

#include "imaging/codecs/TiffIo.h"

namespace imaging {

namespace {

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }
int NoteEnd(TIFF*, void* stream, const char*, const char* fmt, va_list) {
  if (stream && fmt && std::strstr(fmt, "Premature EOF")) static_cast<TiffStream*>(stream)->ended = true;
  return 1;
}

// Copies from the input view at the stream's position and gives a short count near the end: at
// position 90 of 100, a request for 32 bytes yields 10. A stream opened for writing has nothing to
// read and gives 0.
tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffStream*>(h);
  if (s->out || n < 0 || s->pos >= s->in.size()) return 0;
  const size_t k = std::min(size_t(n), size_t(s->in.size() - s->pos));
  std::memcpy(buf, s->in.data() + s->pos, k);
  s->pos += k;
  return tmsize_t(k);
}

// Writes at the stream's position, which need not be the end: libtiff goes back to patch offsets
// it learns late, such as the header's link to the directory.
tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffStream*>(h);
  if (!s->out || n < 0) return -1;
  const auto* src = static_cast<const uint8_t*>(buf);
  Bytes& out = *s->out;
  if (s->pos == out.size()) {
    out.insert(out.end(), src, src + n);  // the common case: appending, amortised growth, no zero fill
  } else {
    // Overwrites in place and grows only by what sticks out: with 100 bytes held, 4 bytes at
    // position 98 resize the output to 102. If the position was moved past the end, resize fills
    // the gap with zeros.
    const uint64_t end = s->pos + uint64_t(n);
    if (end > out.size()) out.resize(size_t(end));
    std::memcpy(out.data() + s->pos, src, size_t(n));
  }
  s->pos += uint64_t(n);
  return n;
}

// The offset type is unsigned, so a negative offset arrives wrapped and the addition wraps it
// back: -4 from the end of 100 bytes gives 96. Positions past the end are accepted; ReadProc then
// returns 0 and WriteProc extends the output.
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffStream*>(h);
  const uint64_t size = s->out ? s->out->size() : s->in.size();
  uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? size : 0;
  s->pos = base + off;
  return s->pos;
}

// Nothing to release: the stream and its buffers belong to whoever called OpenTiff.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h) {
  auto* s = static_cast<TiffStream*>(h);
  return s->out ? s->out->size() : s->in.size();
}

// Offers the input as if it were a mapped file, so libtiff can take bytes straight from it instead
// of going through ReadProc. The view's memory must therefore outlive the TIFF handle. Output can
// move as it grows, so it is refused here.
int MapProc(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<TiffStream*>(h);
  if (s->out) return 0;
  *base = const_cast<uint8_t*>(s->in.data());
  *size = s->in.size();
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* OpenTiff(TiffStream* stream, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, NoteEnd, stream);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 30);
  TIFF* tif = TIFFClientOpenExt("memory", mode, stream, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

namespace {

// The format id for a TIFF compression code; LZW pictures of more than one bit a pixel have their own.
int FormatOfCompression(unsigned compression, bool bilevel) {
  switch (compression) {
    case COMPRESSION_CCITTRLE: return 7;
    case COMPRESSION_CCITTFAX3: return 8;
    case COMPRESSION_CCITTFAX4: return 10;
    case COMPRESSION_LZW: return bilevel ? 9 : kFormatTiffLzwColor;
    case COMPRESSION_PACKBITS: return 16;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return 40;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return kFormatTiffDeflate;
    default: return 0;
  }
}

// Looks up the compression (and whether the picture is bilevel) of the first IFD without opening the
// file through libtiff.
int Identify(ByteView data) {
  if (data.size() < 8) return -1;
  const bool le = data[0] == 'I' && data[1] == 'I', be = data[0] == 'M' && data[1] == 'M';
  if (!le && !be) return -1;
  ByteReader in(data, 2);
  auto u16 = [&] { return le ? in.u16le() : in.u16be(); };
  auto u32 = [&] { return le ? in.u32le() : in.u32be(); };
  auto u64 = [&] {
    const uint64_t a = u32(), b = u32();
    return le ? (b << 32 | a) : (a << 32 | b);
  };
  const uint16_t magic = u16();
  if (magic != 42 && magic != 43) return -1;
  const bool big = magic == 43;
  if (big && (u16() != 8 || u16() != 0)) return -1;
  const uint64_t ifd = big ? u64() : u32();
  if (!in.seek(size_t(std::min<uint64_t>(ifd, data.size())))) return 0;
  const uint64_t count = big ? u64() : u16();
  unsigned compression = COMPRESSION_NONE;
  bool bilevel = true;
  for (uint64_t i = 0; i < count && in.ok(); ++i) {
    const uint16_t tag = u16(), type = u16();
    const uint64_t n = big ? u64() : u32();
    const size_t next = in.pos() + (big ? 8 : 4);
    if (tag == TIFFTAG_COMPRESSION || tag == TIFFTAG_BITSPERSAMPLE || tag == TIFFTAG_SAMPLESPERPIXEL) {
      const unsigned v = type == TIFF_LONG ? u32() : u16();
      if (tag == TIFFTAG_COMPRESSION) compression = v;
      else if (n != 1 || v > 1) bilevel = false;  // several samples, or a sample of several bits
    }
    in.seek(next);
  }
  return FormatOfCompression(compression, bilevel);
}

// How the first image is read and what comes out.
enum class Path { kIndex, kRgb8, kRgba };

// The sample fields describe the file, while bits is the depth of the raster made from it; the two
// can differ, as 2-bit samples become 4-bit pixels and 16-bit grey becomes 8-bit.
struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  bool tiled = false;
  Path path = Path::kIndex;
  int bits = 1;
};

// Chooses the most direct path that fits: single-sample grey or palette as indices, interleaved
// 8-bit RGB by a byte swap, and what is left through libtiff's RGBA reader. ReadHeader and Decode
// both use it, so the depth announced is the depth delivered.
int ReadLayout(TIFF* tif, Layout* l) {
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->height))
    return kErrCorrupt;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l->planar);
  // libtiff supplies no default for this tag, so a missing one is settled by the sample count.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric))
    l->photometric = l->spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
  l->tiled = TIFFIsTiled(tif) != 0;
  // Checked early because later code casts both sides to int.
  if (l->width > uint32_t(kMaxSide) || l->height > uint32_t(kMaxSide)) return kErrCorrupt;
  const bool grey = l->photometric == PHOTOMETRIC_MINISBLACK || l->photometric == PHOTOMETRIC_MINISWHITE;
  const bool bpsOk = l->bps == 1 || l->bps == 2 || l->bps == 4 || l->bps == 8;
  // 16 bits pass for grey only; a 16-bit palette file falls through to the RGBA path.
  if (l->spp == 1 && ((grey && (bpsOk || l->bps == 16)) || (l->photometric == PHOTOMETRIC_PALETTE && bpsOk))) {
    l->path = Path::kIndex;
    l->bits = l->bps == 1 ? 1 : l->bps <= 4 ? 4 : 8;
  } else if (l->photometric == PHOTOMETRIC_RGB && l->spp == 3 && l->bps == 8 && l->planar == PLANARCONFIG_CONTIG) {
    l->path = Path::kRgb8;
    l->bits = 24;
  } else {
    // libtiff writes its reason for refusing into this buffer and expects 1024 bytes; the text is
    // dropped.
    char why[1024];
    if (!TIFFRGBAImageOK(tif, why)) return kErrFormat;
    l->path = Path::kRgba;
    l->bits = 24;
  }
  return CheckImageSize(l->width, l->height, l->bits);
}

int ReadHeader(ByteView data, ImageInfo* info) {
  TiffStream stream{data};
  TiffCloser tif{OpenTiff(&stream, "r")};
  if (!tif.tif) return kErrCorrupt;
  Layout l;
  if (int s = ReadLayout(tif.tif, &l); s < 0) return s;
  info->width = int(l.width);
  info->height = int(l.height);
  info->bits = l.bits;
  return kOk;
}

// Hands out the decoded bytes of one row at a time, top to bottom, a strip or a row of tiles at once.
class RowSource {
 public:
  // Sizes the buffer for one band, meaning a strip or a row of tiles. It keeps both the handle and
  // the address of the layout, so both must outlive this object.
  int open(TIFF* tif, const Layout& l) {
    tif_ = tif;
    layout_ = &l;
    scan_ = size_t(TIFFScanlineSize(tif));
    if (scan_ == 0) return kErrCorrupt;
    if (l.tiled) {
      uint32_t tw = 0, th = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
      // A tile width that is a multiple of 16 makes each tile start on a whole byte even at 1 bit
      // per pixel, which the offset in load() relies on.
      if (tw == 0 || th == 0 || tw % 16 || tw > 65536 || th > 65536) return kErrCorrupt;
      tileW_ = tw;
      band_ = th;
      tileRow_ = size_t(TIFFTileRowSize(tif));
      const tmsize_t tileBytes = TIFFTileSize(tif);
      if (tileBytes <= 0 || tileRow_ == 0) return kErrCorrupt;
      tile_.resize(size_t(tileBytes));
    } else {
      uint32_t rps = l.height;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
      // The tag's default is the largest 32-bit number, meaning a single strip; the clamp turns it
      // into the height. The lower limit of 1 keeps row() from dividing by zero.
      band_ = std::clamp<uint32_t>(rps, 1, l.height);
    }
    buffer_.resize(scan_ * band_);
    return kOk;
  }
  // Row y's bytes, or null when its strip or tile cannot be decoded.
  const uint8_t* row(uint32_t y) {
    // First row of the band that holds y: with bands of 64 rows, y = 130 gives 128. Moving to
    // another band overwrites the buffer, so a returned pointer lasts only until then.
    const uint32_t start = y / band_ * band_;
    if (start != loaded_ && !load(start)) return nullptr;
    // A damaged strip may decode in part. With 100-byte rows and 250 valid bytes, the first two
    // rows are given out and the third is null.
    if (size_t(y - start + 1) * scan_ > valid_) return nullptr;
    return buffer_.data() + size_t(y - start) * scan_;
  }

 private:
  bool load(uint32_t start) {
    // Set before decoding, so a band that failed is not tried again: later calls skip load() and
    // find no valid bytes.
    loaded_ = start;
    valid_ = 0;
    if (!layout_->tiled) {
      const tmsize_t n = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, start, 0), buffer_.data(),
                                              tmsize_t(buffer_.size()));
      if (n < 0) return false;
      valid_ = size_t(n);
      return true;
    }
    // The bottom row of tiles may reach below the picture; only the rows inside it are copied.
    const uint32_t rows = std::min(band_, layout_->height - start);
    const size_t bitsPerPixel = size_t(layout_->bps) * layout_->spp;
    for (uint32_t x = 0; x < layout_->width; x += tileW_) {
      if (TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x, start, 0, 0), tile_.data(), tmsize_t(tile_.size())) < 0)
        return false;
      const size_t offset = size_t(x) * bitsPerPixel / 8;
      // Cuts off the part of the last tile beyond the right edge: at 8 bits, width 100 and tiles
      // of 64, the second tile adds 36 bytes from offset 64.
      const size_t n = std::min(tileRow_, scan_ - offset);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(buffer_.data() + size_t(r) * scan_ + offset, tile_.data() + size_t(r) * tileRow_, n);
    }
    valid_ = size_t(rows) * scan_;
    return true;
  }

  TIFF* tif_ = nullptr;
  const Layout* layout_ = nullptr;
  size_t scan_ = 0, tileRow_ = 0, valid_ = 0;
  // loaded_ starts at a value no band can start at, so the first row() call loads.
  uint32_t band_ = 1, tileW_ = 0, loaded_ = UINT32_MAX;
  Bytes buffer_, tile_;
};

void SetIndexPalette(TIFF* tif, const Layout& l, Raster* image) {
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // A palette image without its map is still readable, shown in greys.
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return image->setGreyPalette();
    const int n = 1 << l.bps;
    // Some writers store 8-bit colour maps; a map with no value above 255 is one of them.
    bool eight = true;
    // One value above 255 in any channel marks the whole map as 16-bit, whose high bytes are then
    // used.
    for (int i = 0; i < n; ++i) eight = eight && r[i] < 256 && g[i] < 256 && b[i] < 256;
    for (int i = 0; i < std::min(n, image->colors()); ++i)
      image->setColor(i, uint8_t(eight ? r[i] : r[i] >> 8), uint8_t(eight ? g[i] : g[i] >> 8),
                      uint8_t(eight ? b[i] : b[i] >> 8));
    return;
  }
  // 16-bit grey is reduced to 8 bits by ConvertIndexRow, so it needs 256 levels, not 65536.
  const int levels = 1 << std::min<int>(l.bps, 8);
  const bool white0 = l.photometric == PHOTOMETRIC_MINISWHITE;
  for (int i = 0; i < levels; ++i) {
    // Spreads the levels evenly over 0 to 255; 2-bit samples give 0, 85, 170 and 255.
    const uint8_t v = uint8_t(i * 255 / (levels - 1));
    const uint8_t c = white0 ? uint8_t(255 - v) : v;
    image->setColor(i, c, c, c);
  }
}

// Writes only the bytes that hold pixels and leaves the raster's row padding alone. The depths
// handled are those ReadLayout admits to the index path.
void ConvertIndexRow(const uint8_t* src, uint8_t* dst, const Layout& l) {
  const uint32_t w = l.width;
  switch (l.bps) {
    case 1: std::memcpy(dst, src, (w + 7) / 8); break;
    case 4: std::memcpy(dst, src, (w + 1) / 2); break;
    case 8: std::memcpy(dst, src, w); break;
    case 2:
      // Four pixels share a byte, the first in the top bits: x = 5 is in byte 1, shifted down by
      // 4. Each becomes a 4-bit index.
      for (uint32_t x = 0; x < w; ++x) SetPixelIndex(dst, int(x), 4, (src[x >> 2] >> (6 - 2 * (x & 3))) & 3);
      break;
    case 16: {
      // Samples arrive in host order; scaled to 8 bits with rounding.
      const auto* s = reinterpret_cast<const uint16_t*>(src);
      // 32768 becomes 128 and 65535 becomes 255; the largest product plus the rounding term still
      // fits 32 bits.
      for (uint32_t x = 0; x < w; ++x) dst[x] = uint8_t((uint32_t(s[x]) * 255 + 32767) / 65535);
      break;
    }
  }
}

// The fewest bytes the picture's strips can take in its compression; 0 where no bound is known.
uint64_t MinimumBytes(TIFF* tif, const Layout& l) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t raw = (uint64_t(l.width) * l.bps * l.spp + 7) / 8 * l.height;
  switch (compression) {
    case COMPRESSION_NONE:
      return l.photometric == PHOTOMETRIC_YCBCR ? 0 : raw;
    case COMPRESSION_PACKBITS:
      return raw / kPackBitsMaxRatio;
    case COMPRESSION_LZW:
      return raw / kLzwMaxRatio;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
      return raw / kDeflateMaxRatio;
    case COMPRESSION_JPEG: {
      // The luma blocks alone, one a block of 8 × 8 pixels whatever the sampling.
      const uint64_t blocks = (uint64_t(l.width) + 7) / 8 * ((uint64_t(l.height) + 7) / 8);
      return blocks * kJpegMinBitsPerBlock / 8;
    }
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return l.height / 8;
    default:
      return 0;
  }
}

// The file's orientation tag (1 to 8; 1 when absent or out of range).
int OrientationOf(TIFF* tif) {
  uint16_t v = ORIENTATION_TOPLEFT;
  return TIFFGetField(tif, TIFFTAG_ORIENTATION, &v) && v >= 1 && v <= 8 ? int(v) : 1;
}

void CollectMeta(TIFF* tif, PictureMeta* meta) {
  meta->orientation = OrientationOf(tif);
  uint32_t length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile) && profile && length > 0) {
    const auto* p = static_cast<const uint8_t*>(profile);
    meta->iccProfile.assign(p, p + length);
  }
}

int ReadMeta(ByteView data, PictureMeta* meta) {
  TiffStream stream{data};
  TiffCloser tif{OpenTiff(&stream, "r")};
  if (!tif.tif) return kErrCorrupt;
  CollectMeta(tif.tif, meta);
  return kOk;
}

int DecodeRgba(TIFF* tif, const Layout& l, Raster* image) {
  size_t bytes = 0;
  if (int s = CheckImageSize(l.width, l.height, 32, nullptr, &bytes); s < 0) return s;
  std::vector<uint32_t> abgr(bytes / 4);
  // The stored rows, bottom row first (the block's own order), as the other paths give them: the load
  // applies the orientation. libtiff flips by the difference between the file's orientation and the
  // one asked for, so the one asked for is the file's turned upside down. Rows a damaged file cannot
  // give stay white and the picture is reported partial.
  static const uint16_t kUpsideDown[9] = {0,
                                          ORIENTATION_BOTLEFT,
                                          ORIENTATION_BOTRIGHT,
                                          ORIENTATION_TOPRIGHT,
                                          ORIENTATION_TOPLEFT,
                                          ORIENTATION_BOTLEFT,
                                          ORIENTATION_BOTRIGHT,
                                          ORIENTATION_TOPRIGHT,
                                          ORIENTATION_TOPLEFT};
  const int asked = kUpsideDown[OrientationOf(tif)];
  const bool whole = TIFFReadRGBAImageOriented(tif, l.width, l.height, abgr.data(), asked, 1) != 0;
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint32_t* s = abgr.data() + size_t(y) * l.width;
    uint8_t* d = image->pixels() + size_t(y) * image->stride();
    for (uint32_t x = 0; x < l.width; ++x, d += 3) {
      // Colours come premultiplied by alpha: adding the missing share of white flattens them.
      const uint32_t p = s[x], white = 255 - TIFFGetA(p);
      d[0] = uint8_t(std::min<uint32_t>(255, TIFFGetB(p) + white));
      d[1] = uint8_t(std::min<uint32_t>(255, TIFFGetG(p) + white));
      d[2] = uint8_t(std::min<uint32_t>(255, TIFFGetR(p) + white));
    }
  }
  return whole ? kOk : kPartial;
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  TiffStream stream{data};
  TiffCloser tif{OpenTiff(&stream, "r")};
  if (!tif.tif) return kErrCorrupt;
  Layout l;
  if (int s = ReadLayout(tif.tif, &l); s < 0) return s;
  if (options.meta) CollectMeta(tif.tif, options.meta);
  if (int s = CheckDataHolds(data.size(), MinimumBytes(tif.tif, l)); s < 0) return s;
  Raster image;
  if (int s = Raster::Create(int(l.width), int(l.height), l.bits, &image); s < 0) return s;
  if (l.path == Path::kRgba) {
    const int s = DecodeRgba(tif.tif, l, &image);
    if (s < 0) return s;
    *out = std::move(image);
    return stream.ended ? kPartial : s;
  }
  if (l.path == Path::kIndex) SetIndexPalette(tif.tif, l, &image);
  RowSource rows;
  if (int s = rows.open(tif.tif, l); s < 0) return s;
  uint32_t y = 0;
  for (; y < l.height; ++y) {
    const uint8_t* src = rows.row(y);
    if (!src) break;
    uint8_t* dst = image.row(int(y));
    if (l.path == Path::kIndex) {
      ConvertIndexRow(src, dst, l);
    } else {
      for (uint32_t x = 0; x < l.width; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
    }
  }
  // A damaged strip keeps the rows above it, and says so.
  if (y == 0) return kErrCorrupt;
  *out = std::move(image);
  return y < l.height || stream.ended ? kPartial : kOk;
}

// Deflate's level for TIFF Deflate: see bench/README.md for sizes and times against other levels.
constexpr int kZipLevel = 1;

bool IsColour(Rgbq c, int v) { return c.red == v && c.green == v && c.blue == v; }

int Encode(const Raster& image, const EncodeOptions& options, Bytes* out) {
  const int bits = image.bits();
  uint16_t compression = COMPRESSION_NONE;
  switch (options.format) {
    case 0: break;
    case 7: compression = COMPRESSION_CCITTRLE; break;
    case 8: compression = COMPRESSION_CCITTFAX3; break;
    case 9: compression = COMPRESSION_LZW; break;
    case 10: compression = COMPRESSION_CCITTFAX4; break;
    case 16: compression = COMPRESSION_PACKBITS; break;
    case kFormatTiffDeflate: compression = COMPRESSION_ADOBE_DEFLATE; break;
    case kFormatTiffLzwColor: compression = COMPRESSION_LZW; break;
    default: return kErrFormat;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return kErrDepth;
  // The design's compressed rows are bilevel; Deflate and LZW Color store every depth.
  const bool anyDepth = options.format == kFormatTiffDeflate || options.format == kFormatTiffLzwColor;
  if (compression != COMPRESSION_NONE && bits != 1 && !anyDepth) return kErrDepth;
  const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTFAX4;

  // Uncompressed output is about the size of the pixels; reserving it saves regrowing a large buffer.
  if (compression == COMPRESSION_NONE) out->reserve(image.imageBytes() + 4096);
  TiffStream stream{{}, out, 0};
  TiffCloser tif{OpenTiff(&stream, "w")};
  if (!tif.tif) return kErrNoMemory;
  TIFF* t = tif.tif;
  const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 24 ? 8 : bits));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 24 ? 3 : 1));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
  // Colour rows code far smaller as differences from their left neighbour; palette indices do not.
  if (anyDepth && bits == 24) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(t, TIFFTAG_ZIPQUALITY, kZipLevel);

  // 1 bit: black-and-white pictures are bilevel TIFFs; fax codings are always 0 = white, with the
  // darker colour as black; other two-colour pictures keep their colours in a palette.
  bool invert = false;
  uint16_t photometric = PHOTOMETRIC_RGB;
  std::vector<uint16_t> map;
  if (bits == 1) {
    const Rgbq c0 = image.palette()[0], c1 = image.palette()[1];
    auto luma = [](Rgbq c) { return c.red * 30 + c.green * 59 + c.blue * 11; };
    if (fax) {
      photometric = PHOTOMETRIC_MINISWHITE;
      invert = luma(c0) < luma(c1);
    } else if (IsColour(c0, 0) && IsColour(c1, 255)) {
      photometric = PHOTOMETRIC_MINISBLACK;
    } else if (IsColour(c0, 255) && IsColour(c1, 0)) {
      photometric = PHOTOMETRIC_MINISWHITE;
    } else {
      photometric = PHOTOMETRIC_PALETTE;
    }
  } else if (bits != 24) {
    photometric = PHOTOMETRIC_PALETTE;
  }
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  if (photometric == PHOTOMETRIC_PALETTE) {
    const size_t n = size_t(image.colors());
    map.resize(3 * n);
    for (size_t i = 0; i < n; ++i) {
      const Rgbq c = image.palette()[i];
      map[i] = uint16_t(c.red * 257), map[n + i] = uint16_t(c.green * 257), map[2 * n + i] = uint16_t(c.blue * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  const size_t rowBytes = bits == 24 ? size_t(w) * 3 : (size_t(w) * size_t(bits) + 7) / 8;
  // Strips of about 64 KB: few codec calls, still small for readers; fax codings get one strip.
  const uint32_t rowsPerStrip = fax ? h : std::clamp<uint32_t>(uint32_t(65536 / rowBytes), 1, h);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 72.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);

  // Each strip is assembled in TIFF order (top row first, RGB) and handed to the codec whole.
  Bytes strip(rowBytes * rowsPerStrip);
  for (uint32_t y0 = 0, n = 0; y0 < h; y0 += rowsPerStrip, ++n) {
    const uint32_t rows = std::min(rowsPerStrip, h - y0);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* src = image.row(int(y0 + r));
      uint8_t* line = strip.data() + size_t(r) * rowBytes;
      if (bits == 24) {
        for (size_t x = 0; x < w; ++x, src += 3, line += 3) line[0] = src[2], line[1] = src[1], line[2] = src[0];
      } else if (invert) {
        for (size_t i = 0; i < rowBytes; ++i) line[i] = uint8_t(~src[i]);
      } else {
        std::memcpy(line, src, rowBytes);
      }
    }
    // Uncompressed strips need no codec: written raw they skip one copy through libtiff's buffer.
    const tmsize_t bytes = tmsize_t(rowBytes * rows);
    const tmsize_t done = compression == COMPRESSION_NONE ? TIFFWriteRawStrip(t, n, strip.data(), bytes)
                                                          : TIFFWriteEncodedStrip(t, n, strip.data(), bytes);
    if (done < 0) return kErrNoMemory;
  }
  if (!TIFFWriteDirectory(t)) return kErrNoMemory;
  return kOk;
}

}  // namespace

extern const Reader kTiffReader{"TIFF", 0, Identify, ReadHeader, Decode, nullptr, ReadMeta};
extern const Writer kTiffWriter{0, Encode};
extern const Writer kTiffHuffmanWriter{7, Encode};
extern const Writer kTiffG3Writer{8, Encode};
extern const Writer kTiffLzwWriter{9, Encode};
extern const Writer kTiffG4Writer{10, Encode};
extern const Writer kTiffPackBitsWriter{16, Encode};
extern const Writer kTiffDeflateWriter{kFormatTiffDeflate, Encode};
extern const Writer kTiffLzwColorWriter{kFormatTiffLzwColor, Encode};

}  // namespace imaging
