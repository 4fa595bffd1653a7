// JPEG (format 13) through libjpeg-turbo: decodes straight into the raster rows, at the smallest
// DCT scale that still covers a target size; writes 24 bits at the library's JPEG quality.
#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool ended = false;  // the data ran out before the picture did (libjpeg fills the rest in)
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void Silent(j_common_ptr) {}
void Note(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->ended = true;
}

void InitErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = Silent;
  err->pub.emit_message = Note;
}

// The fewest bytes a Huffman-coded stream of the header's size takes; arithmetic coding has no useful
// bound (a flat picture may take almost nothing).
uint64_t MinimumBytes(const jpeg_decompress_struct& c) {
  if (c.arith_code) return 0;
  const uint64_t mw = 8 * uint64_t(std::max(1, c.max_h_samp_factor)),
                 mh = 8 * uint64_t(std::max(1, c.max_v_samp_factor));
  const uint64_t mcus = (c.image_width + mw - 1) / mw * ((c.image_height + mh - 1) / mh);
  uint64_t blocks = 0;  // in one MCU, of every component
  for (int i = 0; i < c.num_components; ++i)
    blocks += uint64_t(std::max(1, c.comp_info[i].h_samp_factor)) * uint64_t(std::max(1, c.comp_info[i].v_samp_factor));
  return mcus * std::max<uint64_t>(1, blocks) * kJpegMinBitsPerBlock / 8;
}

int Identify(ByteView data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF ? 13 : -1;
}

// State shared across the setjmp boundary lives here, not in locals the jump could clobber.
struct DecodeState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Raster image;
  bool started = false;
  bool cmyk = false;
  Bytes cmykRow;
};

void SaveMetaMarkers(j_decompress_ptr cinfo) {
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
}

// Reads the header (with the metadata markers when asked) and hands it to `use`; kErrCorrupt when the
// header cannot be read.
template <class Use>
int WithHeader(ByteView data, bool markers, Use use) {
  DecodeState st;
  InitErrors(&st.err);
  st.cinfo.err = &st.err.pub;
  jpeg_create_decompress(&st.cinfo);
  if (setjmp(st.err.jump)) {
    jpeg_destroy_decompress(&st.cinfo);
    return kErrCorrupt;
  }
  jpeg_mem_src(&st.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (markers) SaveMetaMarkers(&st.cinfo);
  jpeg_read_header(&st.cinfo, TRUE);
  use(st.cinfo);
  jpeg_destroy_decompress(&st.cinfo);
  return kOk;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  if (int s = WithHeader(data, false, [&](const jpeg_decompress_struct& c) {
        info->width = int(c.image_width);
        info->height = int(c.image_height);
        info->bits = c.jpeg_color_space == JCS_GRAYSCALE ? 8 : 24;
      });
      s < 0)
    return s;
  return CheckImageSize(info->width, info->height, info->bits);
}

// The Exif block (APP1 "Exif\0\0") and the colour profile from its numbered APP2 "ICC_PROFILE" chunks.
// A profile with a chunk missing, doubled or numbered against the others is left out.
void CollectMeta(const jpeg_decompress_struct& c, PictureMeta* meta) {
  static const char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  static const char kIcc[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  ByteView chunks[256];
  int count = 0;
  bool bad = false;
  for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && meta->exif.empty() && m->data_length > 6 && std::memcmp(m->data, kExif, 6) == 0) {
      meta->exif.assign(m->data + 6, m->data + m->data_length);
      meta->orientation = ExifOrientation(meta->exif);
    } else if (m->marker == JPEG_APP0 + 2 && m->data_length > 14 && std::memcmp(m->data, kIcc, 12) == 0) {
      const int seq = m->data[12], total = m->data[13];
      if (seq == 0 || seq > total || (count != 0 && total != count) || !chunks[seq - 1].empty())
        bad = true;
      else
        count = total, chunks[seq - 1] = ByteView(m->data + 14, m->data_length - 14);
    }
  }
  if (bad || count == 0) return;
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (chunks[i].empty()) return;
    bytes += chunks[i].size();
  }
  meta->iccProfile.reserve(bytes);
  for (int i = 0; i < count; ++i) meta->iccProfile.insert(meta->iccProfile.end(), chunks[i].begin(), chunks[i].end());
}

int ReadMeta(ByteView data, PictureMeta* meta) {
  return WithHeader(data, true, [&](const jpeg_decompress_struct& c) { CollectMeta(c, meta); });
}

// The size FitWithin will bring an image to inside the target box.
void FittedSize(int w, int h, int maxW, int maxH, int* fw, int* fh) {
  if (w <= maxW && h <= maxH) {
    *fw = w, *fh = h;
    return;
  }
  int nw = maxW, nh = int(int64_t(h) * maxW / w);
  if (nh > maxH) {
    nh = maxH;
    nw = int(int64_t(w) * maxH / h);
  }
  *fw = nw < 1 ? 1 : nw;
  *fh = nh < 1 ? 1 : nh;
}

// CMYK as Adobe writes it is stored inverted; plain CMYK is not.
void CmykToBgr(const uint8_t* src, uint8_t* dst, int width, bool inverted) {
  for (int x = 0; x < width; ++x, src += 4, dst += 3) {
    int c = src[0], m = src[1], y = src[2], k = src[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    dst[0] = uint8_t((y * k + 127) / 255);
    dst[1] = uint8_t((m * k + 127) / 255);
    dst[2] = uint8_t((c * k + 127) / 255);
  }
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  DecodeState st;
  InitErrors(&st.err);
  st.cinfo.err = &st.err.pub;
  jpeg_create_decompress(&st.cinfo);
  if (setjmp(st.err.jump)) {
    // A stream that breaks after some rows keeps the rows that were decoded.
    const bool partial = st.started && st.cinfo.output_scanline > 0;
    jpeg_destroy_decompress(&st.cinfo);
    if (!partial) return kErrCorrupt;
    *out = std::move(st.image);
    return kPartial;
  }
  jpeg_mem_src(&st.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (options.meta) SaveMetaMarkers(&st.cinfo);
  jpeg_read_header(&st.cinfo, TRUE);
  if (options.meta) CollectMeta(st.cinfo, options.meta);
  const int w = int(st.cinfo.image_width), h = int(st.cinfo.image_height);
  const bool grey = st.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  int s = CheckImageSize(w, h, grey ? 8 : 24);
  if (s >= 0) s = CheckDataHolds(data.size(), MinimumBytes(st.cinfo));
  if (s < 0) {
    jpeg_destroy_decompress(&st.cinfo);
    return s;
  }
  st.cmyk = st.cinfo.jpeg_color_space == JCS_CMYK || st.cinfo.jpeg_color_space == JCS_YCCK;
  st.cinfo.out_color_space = grey ? JCS_GRAYSCALE : st.cmyk ? JCS_CMYK : JCS_EXT_BGR;
  st.cinfo.dct_method = JDCT_ISLOW;

  // Smallest scale n/8 whose output still covers the size the image will be fitted to.
  if (options.targetWidth > 0 && options.targetHeight > 0) {
    int fw = 0, fh = 0, tw = options.targetWidth, th = options.targetHeight;
    // The box turns with a picture that will be turned on its side after the fit.
    if (options.meta && options.corrections.turnByOrientation && TurnsQuarter(options.meta->orientation))
      std::swap(tw, th);
    FittedSize(w, h, tw, th, &fw, &fh);
    for (unsigned n = 1; n <= 8; ++n) {
      st.cinfo.scale_num = n;
      st.cinfo.scale_denom = 8;
      jpeg_calc_output_dimensions(&st.cinfo);
      if (int(st.cinfo.output_width) >= fw && int(st.cinfo.output_height) >= fh) break;
    }
  }

  jpeg_start_decompress(&st.cinfo);
  const int ow = int(st.cinfo.output_width), oh = int(st.cinfo.output_height);
  if (int s = Raster::Create(ow, oh, grey ? 8 : 24, &st.image); s < 0) {
    jpeg_destroy_decompress(&st.cinfo);
    return s;
  }
  if (grey) st.image.setGreyPalette();
  st.started = true;
  if (st.cmyk) {
    st.cmykRow.resize(size_t(ow) * 4);
    const bool inverted = st.cinfo.saw_Adobe_marker;
    while (st.cinfo.output_scanline < st.cinfo.output_height) {
      JSAMPROW row = st.cmykRow.data();
      const int y = int(st.cinfo.output_scanline);
      if (jpeg_read_scanlines(&st.cinfo, &row, 1) != 1) break;
      CmykToBgr(st.cmykRow.data(), st.image.row(y), ow, inverted);
      if (options.rowsDecoded) options.rowsDecoded(st.image, y, y + 1);
    }
  } else {
    // Rows come top first; the raster's rows are addressed from the top, so no flip is needed.
    JSAMPROW rows[16];
    while (st.cinfo.output_scanline < st.cinfo.output_height) {
      const int y = int(st.cinfo.output_scanline);
      const int n = std::min(16, oh - y);
      for (int i = 0; i < n; ++i) rows[i] = st.image.row(y + i);
      const JDIMENSION got = jpeg_read_scanlines(&st.cinfo, rows, JDIMENSION(n));
      if (got == 0) break;
      if (options.rowsDecoded) options.rowsDecoded(st.image, y, y + int(got));
    }
  }
  const bool ended = st.err.ended || st.cinfo.output_scanline < st.cinfo.output_height;
  jpeg_finish_decompress(&st.cinfo);
  jpeg_destroy_decompress(&st.cinfo);
  *out = std::move(st.image);
  return ended || st.err.ended ? kPartial : kOk;
}

// Destination manager over the chunked output: compressed data goes to the file (or memory) in
// large pieces as it is made, so the whole file is never held.
struct ChunkDest {
  jpeg_destination_mgr pub;
  ChunkedOutput* out;
};

constexpr size_t kDestPiece = 65536;

void InitDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<ChunkDest*>(cinfo->dest);
  d->pub.next_output_byte = d->out->room(kDestPiece);
  d->pub.free_in_buffer = kDestPiece;
}

boolean EmptyDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<ChunkDest*>(cinfo->dest);
  d->out->commit(d->pub.next_output_byte + d->pub.free_in_buffer);  // libjpeg hands over the whole piece
  d->pub.next_output_byte = d->out->room(kDestPiece);
  d->pub.free_in_buffer = kDestPiece;
  return TRUE;
}

void TermDest(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<ChunkDest*>(cinfo->dest);
  d->out->commit(d->pub.next_output_byte);
}

struct EncodeState {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  ChunkDest dest;
};

int EncodeTo(const Raster& image, const EncodeOptions& options, ChunkedOutput& out) {
  if (image.bits() != 24) return kErrDepth;
  EncodeState st;
  InitErrors(&st.err);
  st.cinfo.err = &st.err.pub;
  jpeg_create_compress(&st.cinfo);
  if (setjmp(st.err.jump)) {
    jpeg_destroy_compress(&st.cinfo);
    return kErrNoMemory;
  }
  st.dest.pub.init_destination = InitDest;
  st.dest.pub.empty_output_buffer = EmptyDest;
  st.dest.pub.term_destination = TermDest;
  st.dest.out = &out;
  st.cinfo.dest = &st.dest.pub;
  st.cinfo.image_width = JDIMENSION(image.width());
  st.cinfo.image_height = JDIMENSION(image.height());
  st.cinfo.input_components = 3;
  st.cinfo.in_color_space = JCS_EXT_BGR;  // the raster's own order: no conversion pass of ours
  jpeg_set_defaults(&st.cinfo);
  jpeg_set_quality(&st.cinfo, std::clamp(options.jpegQuality, 1, 100), TRUE);
  jpeg_start_compress(&st.cinfo, TRUE);
  // Rows are handed over where they lie in the raster, 16 (one 4:2:0 MCU row) at a time.
  JSAMPROW rows[16];
  while (st.cinfo.next_scanline < st.cinfo.image_height) {
    const int y = int(st.cinfo.next_scanline);
    const int n = std::min(16, image.height() - y);
    for (int i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(image.row(y + i));
    jpeg_write_scanlines(&st.cinfo, rows, JDIMENSION(n));
  }
  jpeg_finish_compress(&st.cinfo);
  jpeg_destroy_compress(&st.cinfo);
  return out.finish();
}

}  // namespace

extern const Reader kJpegReader{"JPEG", 0, Identify, ReadHeader, Decode, nullptr, ReadMeta};
extern const Writer kJpegWriter{13, ChunkedWriter<EncodeTo>::Encode, ChunkedWriter<EncodeTo>::Write};

}  // namespace imaging
