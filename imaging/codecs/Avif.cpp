// AVIF (format 46) through libavif: still pictures and the first frame of a sequence read as 24 bits,
// high bit depths scaled to 8 and alpha flattened onto white; 24-bit writes at the JPEG quality,
// lossless at 100. libavif leaves irot/imir to its caller: the reader reports them as an Exif
// orientation for the load to apply.
#include <algorithm>
#include <cstring>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <avif/avif.h>

#include "imaging/Imaging.h"
#include "imaging/codecs/IsoMedia.h"
#include "imaging/codecs/LazyLibrary.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

// clang-format off
#define AVIF_FUNCTIONS(X)    \
  X(avifDecoderCreate)       \
  X(avifDecoderDestroy)      \
  X(avifDecoderNextImage)    \
  X(avifDecoderParse)        \
  X(avifDecoderSetIOMemory)  \
  X(avifEncoderCreate)       \
  X(avifEncoderDestroy)      \
  X(avifEncoderWrite)        \
  X(avifGetPixelFormatInfo)  \
  X(avifImageCreate)         \
  X(avifImageDestroy)        \
  X(avifImageRGBToYUV)       \
  X(avifImageYUVToRGB)       \
  X(avifRGBImageSetDefaults) \
  X(avifRWDataFree)
// clang-format on
TESSARAN_LAZY_LIBRARY(AvifApi, Avif, TESSARAN_SONAME_AVIF, AVIF_FUNCTIONS)

int Identify(ByteView data) { return IsoMediaFormat(data) == kFormatAvif ? kFormatAvif : -1; }

int StatusOf(avifResult r) {
  if (r == AVIF_RESULT_OK) return kOk;
  return r == AVIF_RESULT_OUT_OF_MEMORY ? kErrNoMemory : kErrCorrupt;
}

using Decoder = std::unique_ptr<avifDecoder, void (*)(avifDecoder*)>;

// What a frame header's reading needs of the sequence header, and the largest frame it allows.
struct Sequence {
  bool reduced = false, decoderModel = false, equalInterval = false, frameIds = false;
  int presentationBits = 0, removalBits = 0, idBits = 0, orderHintBits = 0;
  int widthBits = 0, heightBits = 0, screenTools = 0, integerMv = 0;
  uint32_t maxWidth = 0, maxHeight = 0;
  std::vector<std::pair<int, bool>> operatingPoints;  // idc, decoder model present
};

bool ReadSequence(ByteView payload, Sequence* q) {
  HeaderBits f(payload);
  f(3);  // profile
  f(1);  // still picture
  q->reduced = f(1);
  if (q->reduced) {
    f(5);
    q->operatingPoints.emplace_back(0, false);
  } else {
    int delayBits = 0;
    if (f(1)) {  // timing info
      f(32), f(32);
      q->equalInterval = f(1);
      if (q->equalInterval) f.expGolomb();
      q->decoderModel = f(1);
      if (q->decoderModel) {
        delayBits = int(f(5)) + 1;
        f(32);
        q->removalBits = int(f(5)) + 1;
        q->presentationBits = int(f(5)) + 1;
      }
    }
    const bool displayDelay = f(1);
    const int points = int(f(5)) + 1;
    for (int i = 0; i < points && f.ok(); ++i) {
      const int idc = int(f(12));
      if (f(5) > 7) f(1);  // level, tier
      bool model = false;
      if (q->decoderModel) {
        model = f(1);
        if (model) f(delayBits), f(delayBits), f(1);
      }
      if (displayDelay && f(1)) f(4);
      q->operatingPoints.emplace_back(idc, model);
    }
  }
  q->widthBits = int(f(4)) + 1;
  q->heightBits = int(f(4)) + 1;
  q->maxWidth = f(q->widthBits) + 1;
  q->maxHeight = f(q->heightBits) + 1;
  if (!q->reduced) q->frameIds = f(1);
  if (q->frameIds) {
    const int delta = int(f(4)) + 2;
    q->idBits = int(f(3)) + 1 + delta;
  }
  f(3);  // 128 x 128 superblocks, filter intra, intra edge filter
  q->screenTools = q->integerMv = 2;  // chosen per frame
  if (!q->reduced) {
    f(4);  // interintra, masked, warped motion, dual filter
    const bool orderHint = f(1);
    if (orderHint) f(2);
    if (!f(1)) q->screenTools = int(f(1));
    if (q->screenTools > 0 && !f(1)) q->integerMv = int(f(1));
    if (orderHint) q->orderHintBits = int(f(3)) + 1;
  }
  return f.ok();
}

// The size of a frame header's frame, when its header says it (an intra frame shown or kept); else
// the sequence's largest.
void ReadFrameSize(ByteView payload, const Sequence& q, int temporalId, int spatialId, uint32_t* w, uint32_t* h) {
  *w = q.maxWidth, *h = q.maxHeight;
  constexpr uint32_t kKey = 0, kIntraOnly = 2, kSwitch = 3;
  HeaderBits f(payload);
  uint32_t type = kKey;
  bool shown = true, resilient = true;
  if (!q.reduced) {
    if (f(1)) return;  // a frame shown again
    type = f(2);
    shown = f(1);
    if (shown && q.decoderModel && !q.equalInterval) f(q.presentationBits);
    if (!shown) f(1);
    resilient = type == kSwitch || (type == kKey && shown) || f(1);
  }
  f(1);  // no CDF update
  const bool screenTools = q.screenTools == 2 ? f(1) : q.screenTools;
  if (screenTools && q.integerMv == 2) f(1);
  if (q.frameIds) f(q.idBits);
  const bool sizeOverride = type == kSwitch ? true : q.reduced ? false : f(1);
  f(q.orderHintBits);
  const bool intra = type == kKey || type == kIntraOnly;
  if (!intra && !resilient) f(3);
  if (q.decoderModel && f(1))
    for (const auto& [idc, model] : q.operatingPoints)
      if (model && (idc == 0 || (((idc >> temporalId) & 1) && ((idc >> (spatialId + 8)) & 1)))) f(q.removalBits);
  if (!intra) return;
  const uint32_t refresh = type == kKey && shown ? 0xFF : f(8);
  if (refresh != 0xFF && resilient && q.orderHintBits)
    for (int i = 0; i < 8; ++i) f(q.orderHintBits);
  if (!sizeOverride) return;
  const uint32_t fw = f(q.widthBits) + 1, fh = f(q.heightBits) + 1;
  if (f.ok()) *w = fw, *h = fh;
}

// The size of the first frame an AV1 sample codes, from its OBUs (the sequence header from the av1C
// configuration when the sample has none); false when neither has a sequence header.
bool Av1FrameSize(ByteView sample, ByteView config, uint32_t* w, uint32_t* h) {
  constexpr int kSequenceHeader = 1, kFrameHeader = 3, kFrame = 6;
  Sequence q;
  bool haveSequence = false;
  for (ByteView obus : {config.size() > 4 ? config.subspan(4) : ByteView(), sample}) {
    ByteReader r(obus);
    while (!r.atEnd()) {
      const int header = r.u8(), type = (header >> 3) & 15;
      int temporalId = 0, spatialId = 0;
      if (header & 4) {
        const int extension = r.u8();
        temporalId = extension >> 5, spatialId = (extension >> 3) & 3;
      }
      uint64_t size = r.remaining();
      if (header & 2) {
        size = 0;
        for (int i = 0, more = 1; i < 8 && more; ++i) {
          const int b = r.u8();
          size |= uint64_t(b & 0x7F) << (7 * i);
          more = b & 0x80;
        }
      }
      // A frame's OBU runs past the head read: its header is at its start.
      const size_t held = size_t(std::min<uint64_t>(size, r.remaining()));
      const ByteView payload = r.bytes(held);
      if (!r.ok()) break;
      if (type == kSequenceHeader) {
        Sequence read;
        if (!ReadSequence(payload, &read)) return false;
        q = std::move(read);
        haveSequence = true;
      } else if ((type == kFrameHeader || type == kFrame) && haveSequence) {
        ReadFrameSize(payload, q, temporalId, spatialId, w, h);
        return true;
      }
      if (held < size) break;
    }
  }
  if (haveSequence) *w = q.maxWidth, *h = q.maxHeight;
  return haveSequence;
}

// The AV1 headers read ahead of the decode: enough of a sample for its sequence and frame headers.
constexpr size_t kAv1HeadBytes = 4096;

bool Av1ItemSize(const IsoItem& item, uint32_t* w, uint32_t* h) {
  return Av1FrameSize(ItemHead(item, kAv1HeadBytes), item.config, w, h);
}

// A decoder over the data with its header parsed and the picture's size checked.
int Open(ByteView data, Decoder* out) {
  Decoder dec(Avif()->avifDecoderCreate(), Avif()->avifDecoderDestroy);
  if (!dec) return kErrNoMemory;
  dec->maxThreads = CodecThreads();
  // The pixel limit is ours, checked below with its own status; libavif refuses only past it.
  dec->imageSizeLimit = uint32_t(std::clamp<int64_t>(PixelLimit(), AVIF_DEFAULT_IMAGE_SIZE_LIMIT, UINT32_MAX));
  dec->ignoreExif = AVIF_TRUE;
  dec->ignoreXMP = AVIF_TRUE;
  // Files from older encoders lack boxes the strict reading asks for (pixi, clap rules); peers take them.
  dec->strictFlags = AVIF_STRICT_DISABLED;
  if (int s = StatusOf(Avif()->avifDecoderSetIOMemory(dec.get(), data.data(), data.size())); s < 0) return s;
  if (int s = StatusOf(Avif()->avifDecoderParse(dec.get())); s < 0) return s;
  if (int s = CheckImageSize(dec->image->width, dec->image->height, 24); s < 0) return s;
  *out = std::move(dec);
  return kOk;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  if (Avif() == nullptr) return kErrFormat;
  Decoder dec(nullptr, Avif()->avifDecoderDestroy);
  if (int s = Open(data, &dec); s < 0) return s;
  info->width = int(dec->image->width);
  info->height = int(dec->image->height);
  info->bits = 24;
  return kOk;
}

// A turn of the picture as the matrix taking (x, y), y down, to where the point is shown.
struct Turn {
  int a, b, c, d;
  Turn then(const Turn& next) const {  // this turn, then `next`
    return {next.a * a + next.b * c, next.a * b + next.b * d, next.c * a + next.d * c, next.c * b + next.d * d};
  }
  bool operator==(const Turn&) const = default;
};

// Exif orientations 1 to 8 as turns of the stored picture.
constexpr Turn kExifTurns[8] = {
    {1, 0, 0, 1}, {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},
};

}  // namespace

int AvifOrientation(int angle, int mode) {
  Turn turn = kExifTurns[0];
  const Turn quarterAnticlockwise = kExifTurns[7];
  for (int i = 0; i < (angle & 3); ++i) turn = turn.then(quarterAnticlockwise);
  if (mode == 0) turn = turn.then(kExifTurns[3]);
  if (mode == 1) turn = turn.then(kExifTurns[1]);
  for (int i = 0; i < 8; ++i)
    if (kExifTurns[i] == turn) return i + 1;
  return 1;
}

namespace {

// The turn is left to the load; with turning off there is none to apply.
void ReportMeta(const avifImage* image, const DecodeOptions& options) {
  PictureMeta* meta = options.meta;
  if (!meta) return;
  meta->iccProfile.assign(image->icc.data, image->icc.data + image->icc.size);
  meta->orientation = 1;
  if (!options.corrections.turnByOrientation) return;
  const int angle = (image->transformFlags & AVIF_TRANSFORM_IROT) ? image->irot.angle : 0;
  const int mode = (image->transformFlags & AVIF_TRANSFORM_IMIR) ? image->imir.mode : -1;
  meta->orientation = AvifOrientation(angle, mode);
}

// Rows converted a band at a time into a small buffer and put in their place in the block (bottom
// row first), the bands shared among the codec threads. A band is converted with a few rows of the
// pictures around it, so the chroma upsampling sees the neighbours it would see in one whole
// conversion and the rows come out the same.
constexpr int kBandRows = 128, kContextRows = 4;

// A high-bit-depth band's planes narrowed to 8 bits into `planes`, the view pointed at them: libavif
// converts 8-bit planes through libyuv, several times faster than its own path from 10 or 12 bits.
// Limited-range samples keep their scale (64-940 to 16-235); full-range ones and alpha are rescaled.
void NarrowPlanes(avifImage* view, const avifPixelFormatInfo& format, Bytes* planes) {
  const int depth = int(view->depth), max = (1 << depth) - 1, shift = depth - 8;
  const bool limited = view->yuvRange == AVIF_RANGE_LIMITED;
  const uint32_t w = view->width, h = view->height;
  const uint32_t cw = (w + uint32_t(format.chromaShiftX)) >> format.chromaShiftX;
  const uint32_t ch = (h + uint32_t(format.chromaShiftY)) >> format.chromaShiftY;
  const uint32_t widths[4] = {w, cw, cw, w}, heights[4] = {h, ch, ch, h};
  uint8_t** sources[4] = {&view->yuvPlanes[0], &view->yuvPlanes[1], &view->yuvPlanes[2], &view->alphaPlane};
  uint32_t* rowBytes[4] = {&view->yuvRowBytes[0], &view->yuvRowBytes[1], &view->yuvRowBytes[2], &view->alphaRowBytes};
  size_t total = 0;
  for (int p = 0; p < 4; ++p)
    if (*sources[p]) total += size_t(widths[p]) * heights[p];
  planes->resize(total);
  // Rescaled samples come from a table: a division a sample cost more than all the rest of the band's
  // narrowing.
  uint8_t scaled[1 << 16];
  for (int v = 0; v <= max; ++v) scaled[v] = uint8_t((v * 255 + max / 2) / max);
  uint8_t* d = planes->data();
  for (int p = 0; p < 4; ++p) {
    if (!*sources[p]) continue;
    const bool scale = p == 3 || !limited;
    for (uint32_t y = 0; y < heights[p]; ++y) {
      const auto* s = reinterpret_cast<const uint16_t*>(*sources[p] + size_t(y) * *rowBytes[p]);
      uint8_t* row = d + size_t(y) * widths[p];
      if (scale) {
        for (uint32_t x = 0; x < widths[p]; ++x) row[x] = scaled[std::min<int>(s[x], max)];
      } else {
        for (uint32_t x = 0; x < widths[p]; ++x) row[x] = uint8_t(std::min((s[x] + (1 << (shift - 1))) >> shift, 255));
      }
    }
    *sources[p] = d;
    *rowBytes[p] = widths[p];
    d += size_t(widths[p]) * heights[p];
  }
  view->depth = 8;
}

int ConvertRows(const avifImage* image, Raster* out) {
  const int w = int(image->width), h = int(image->height);
  const bool alpha = image->alphaPlane != nullptr;
  const int channels = alpha ? 4 : 3;
  const size_t rowBytes = size_t(w) * size_t(channels), used = size_t(w) * 3, stride = out->stride();
  avifPixelFormatInfo format;
  Avif()->avifGetPixelFormatInfo(image->yuvFormat, &format);
  std::atomic<int> next{0}, failure{kOk};
  const int threads = std::min(CodecThreads(), (h + kBandRows - 1) / kBandRows);
  // Every thread's band buffer in one block of huge pages: a buffer of its own each was thousands of
  // page faults of fresh memory for every picture.
  const int bandRows = kBandRows + 2 * kContextRows;
  Raster buffers;
  if (int s = Raster::CreateUncleared(int(rowBytes / 3 + 1), bandRows * threads, 24, &buffers); s < 0) return s;
  std::atomic<int> slices{0};
  auto work = [&] {
    Bytes narrow;
    uint8_t* const band = buffers.pixels() + size_t(slices.fetch_add(1)) * size_t(bandRows) * buffers.stride();
    for (int y0; (y0 = next.fetch_add(kBandRows)) < h && failure == kOk;) {
      const int y1 = std::min(h, y0 + kBandRows);
      const int from = std::max(0, y0 - kContextRows),
                to = std::min(h, y1 + kContextRows);  // even: a chroma row's start
      avifImage view = *image;
      view.imageOwnsYUVPlanes = AVIF_FALSE;
      view.imageOwnsAlphaPlane = AVIF_FALSE;
      view.height = uint32_t(to - from);
      view.yuvPlanes[0] = image->yuvPlanes[0] + size_t(from) * image->yuvRowBytes[0];
      for (int c = 1; c < 3; ++c)
        if (image->yuvPlanes[c])
          view.yuvPlanes[c] = image->yuvPlanes[c] + size_t(from >> format.chromaShiftY) * image->yuvRowBytes[c];
      if (alpha) view.alphaPlane = image->alphaPlane + size_t(from) * image->alphaRowBytes;
      if (view.depth > 8) {
        try {
          NarrowPlanes(&view, format, &narrow);
        } catch (const std::bad_alloc&) {
          failure = kErrNoMemory;
          return;
        }
      }
      avifRGBImage rgb;
      Avif()->avifRGBImageSetDefaults(&rgb, &view);
      rgb.depth = 8;
      rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_BGR;
      rgb.pixels = band;
      rgb.rowBytes = uint32_t(buffers.stride());
      if (int s = StatusOf(Avif()->avifImageYUVToRGB(&view, &rgb)); s < 0) {
        failure = s;
        return;
      }
      for (int y = y0; y < y1; ++y) {
        const uint8_t* src = band + size_t(y - from) * buffers.stride();
        uint8_t* dst = out->row(y);
        if (alpha) {
          RgbRowToBgr(src, dst, w, 4, stride);
        } else {
          std::memcpy(dst, src, used);
          std::memset(dst + used, 0, stride - used);
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers: the bands are shared among those there are.
  }
  work();
  for (std::thread& t : helpers) t.join();
  return failure;
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  if (Avif() == nullptr) return kErrFormat;
  Decoder dec(nullptr, Avif()->avifDecoderDestroy);
  if (int s = Open(data, &dec); s < 0) return s;
  // libavif makes the picture the size the items declare and fills what their frames do not cover.
  // (The AV1 data itself has no useful lower bound: a flat 4096 x 4096 frame takes about 200 bytes.)
  if (int s = CheckItemsHoldTheirSize(data, "av01", Av1ItemSize, false); s < 0) return s;
  ExpectPicture(options, int(dec->image->width), int(dec->image->height), 24);
  if (int s = StatusOf(Avif()->avifDecoderNextImage(dec.get())); s < 0) return s;
  const avifImage* image = dec->image;
  const int w = int(image->width), h = int(image->height);
  if (int s = CheckImageSize(w, h, 24); s < 0) return s;
  Raster result;
  if (int s = CreatePicture(options, w, h, 24, &result); s < 0) return s;
  if (int s = ConvertRows(image, &result); s < 0) return s;
  ReportMeta(image, options);
  *out = std::move(result);
  return kOk;
}

// The quantizer for a JPEG quality, as avifenc maps its --qcolor.
int QuantizerOf(int quality) {
  return std::clamp(((100 - quality) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100, 0, AVIF_QUANTIZER_WORST_QUALITY);
}

// The AV1 limit on a side.
constexpr int kMaxAvifSide = 65536;

int Encode(const Raster& image, const EncodeOptions& options, Bytes* out) {
  if (Avif() == nullptr) return kErrFormat;
  if (image.bits() != 24) return kErrDepth;
  const int w = image.width(), h = image.height();
  if (w > kMaxAvifSide || h > kMaxAvifSide) return kErrFormat;
  const int quality = std::clamp(options.jpegQuality, 0, 100);
  const bool lossless = quality >= 100;
  std::unique_ptr<avifImage, void (*)(avifImage*)> yuv(
      Avif()->avifImageCreate(uint32_t(w), uint32_t(h), 8,
                              lossless ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420),
      Avif()->avifImageDestroy);
  if (!yuv) return kErrNoMemory;
  yuv->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  yuv->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  yuv->matrixCoefficients = lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
  yuv->yuvRange = AVIF_RANGE_FULL;
  // libavif takes rows top first: a top-down copy of the block's rows.
  const size_t rowBytes = size_t(w) * 3;
  Bytes rows;
  try {
    rows.resize(rowBytes * size_t(h));
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  for (int y = 0; y < h; ++y) std::memcpy(rows.data() + size_t(y) * rowBytes, image.row(y), rowBytes);
  avifRGBImage rgb;
  Avif()->avifRGBImageSetDefaults(&rgb, yuv.get());
  rgb.format = AVIF_RGB_FORMAT_BGR;
  rgb.depth = 8;
  rgb.pixels = rows.data();
  rgb.rowBytes = uint32_t(rowBytes);
  if (int s = StatusOf(Avif()->avifImageRGBToYUV(yuv.get(), &rgb)); s < 0) return s == kErrNoMemory ? s : kErrFormat;
  Bytes().swap(rows);
  std::unique_ptr<avifEncoder, void (*)(avifEncoder*)> enc(Avif()->avifEncoderCreate(), Avif()->avifEncoderDestroy);
  if (!enc) return kErrNoMemory;
  enc->maxThreads = CodecThreads();
  enc->speed = 6;  // avifenc's default: a few seconds for a 24 MP photograph
  enc->minQuantizer = enc->maxQuantizer = lossless ? AVIF_QUANTIZER_LOSSLESS : QuantizerOf(quality);
  enc->autoTiling = AVIF_TRUE;
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult r = Avif()->avifEncoderWrite(enc.get(), yuv.get(), &output);
  if (r != AVIF_RESULT_OK) {
    Avif()->avifRWDataFree(&output);
    return r == AVIF_RESULT_OUT_OF_MEMORY ? kErrNoMemory : kErrFormat;
  }
  out->insert(out->end(), output.data, output.data + output.size);
  Avif()->avifRWDataFree(&output);
  return kOk;
}

}  // namespace

extern const Reader kAvifReader{"AVIF", 0, Identify, ReadHeader, Decode, nullptr, nullptr, true};
extern const Writer kAvifWriter{kFormatAvif, Encode};

}  // namespace imaging
