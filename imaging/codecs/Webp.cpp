// WebP (format 44) through libwebp: 24-bit reads with alpha flattened onto white; 24-bit writes,
// lossy at the JPEG quality, lossless at quality 100.
#include <algorithm>
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

int Identify(ByteView data) {
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0
             ? kFormatWebp
             : -1;
}

int Features(ByteView data, WebPBitstreamFeatures* f) {
  if (WebPGetFeatures(data.data(), data.size(), f) != VP8_STATUS_OK) return kErrCorrupt;
  return CheckImageSize(f->width, f->height, 24);
}

int ReadHeader(ByteView data, ImageInfo* info) {
  WebPBitstreamFeatures f;
  if (int s = Features(data, &f); s < 0) return s;
  info->width = f.width;
  info->height = f.height;
  info->bits = 24;
  return kOk;
}

// The EXIF and ICCP chunks of an extended file. Some writers begin the EXIF chunk with JPEG's
// "Exif\0\0"; the block starts after it.
int ReadMeta(ByteView data, PictureMeta* meta) {
  const WebPData webp{data.data(), data.size()};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&webp), WebPDemuxDelete);
  if (!demux) return kErrCorrupt;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    meta->iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    ByteView exif(chunk.chunk.bytes, chunk.chunk.size);
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
    meta->exif.assign(exif.begin(), exif.end());
    meta->orientation = ExifOrientation(meta->exif);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return kOk;
}

// BGRA rows, top first, flattened onto white into the image's bottom-up block.
void FlattenTopDown(const uint8_t* bgra, int width, int height, Raster* image) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgra + size_t(y) * size_t(width) * 4;
    uint8_t* d = image->row(y);
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      const int a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
}

// An animation's first frame, composed on its canvas as the demuxer gives it.
int DecodeFirstFrame(ByteView data, Raster* out) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return kErrNoMemory;
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData webp{data.data(), data.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> dec(WebPAnimDecoderNew(&webp, &options),
                                                                   WebPAnimDecoderDelete);
  if (!dec) return kErrCorrupt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return kErrCorrupt;
  const int w = int(info.canvas_width), h = int(info.canvas_height);
  if (int s = CheckImageSize(w, h, 24); s < 0) return s;
  Raster image;
  if (int s = Raster::Create(w, h, 24, &image); s < 0) return s;
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) return kErrCorrupt;
  FlattenTopDown(frame, w, h, &image);
  *out = std::move(image);
  return kOk;
}

// Too short for even the most compressed lossy frame of the declared size: refused before the
// picture is allocated. A lossless picture has no such bound (a flat one takes no bits a pixel); an
// animation's canvas beyond what lossy frames could hold is background, up to kBackgroundFill.
int CheckDataHoldsPicture(ByteView data, const WebPBitstreamFeatures& f) {
  const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height);
  const uint64_t held = uint64_t(data.size()) * 8 * kVp8PixelsPerMinBit;
  if (f.has_animation) return pixels > std::max(held, kBackgroundFill) ? kErrCorrupt : kOk;
  if (f.format != 1) return kOk;
  const uint64_t macroblocks = (uint64_t(f.width) + 15) / 16 * ((uint64_t(f.height) + 15) / 16);
  return CheckDataHolds(uint64_t(data.size()) * 8, macroblocks);
}

// An extended still file's canvas is its picture's size: one its picture does not fill is refused
// before the canvas is allocated (libwebp would refuse it only after).
int CheckStillCanvas(ByteView data, const WebPBitstreamFeatures& f) {
  if (f.has_animation || data.size() < 16 || std::memcmp(data.data() + 12, "VP8X", 4) != 0) return kOk;
  const WebPData webp{data.data(), data.size()};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&webp), WebPDemuxDelete);
  if (!demux) return kErrCorrupt;
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return kErrCorrupt;
  const bool same = frame.width == f.width && frame.height == f.height;
  WebPDemuxReleaseIterator(&frame);
  return same ? kOk : kErrCorrupt;
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  if (options.meta) ReadMeta(data, options.meta);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return kErrNoMemory;
  if (WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK) return kErrCorrupt;
  const WebPBitstreamFeatures& f = config.input;
  if (int s = CheckImageSize(f.width, f.height, 24); s < 0) return s;
  if (int s = CheckDataHoldsPicture(data, f); s < 0) return s;
  if (int s = CheckStillCanvas(data, f); s < 0) return s;
  if (f.has_animation) return DecodeFirstFrame(data, out);
  Raster image;
  if (int s = Raster::Create(f.width, f.height, 24, &image); s < 0) return s;
  // Flipped output comes bottom row first, the block's own order, so opaque pictures decode in place.
  config.options.flip = 1;
  config.output.is_external_memory = 1;
  Bytes bgra;
  if (!f.has_alpha) {
    config.output.colorspace = MODE_BGR;
    config.output.u.RGBA.rgba = image.pixels();
    config.output.u.RGBA.stride = int(image.stride());
    config.output.u.RGBA.size = image.imageBytes();
  } else {
    bgra.resize(size_t(f.width) * 4 * size_t(f.height));
    config.output.colorspace = MODE_BGRA;
    config.output.u.RGBA.rgba = bgra.data();
    config.output.u.RGBA.stride = f.width * 4;
    config.output.u.RGBA.size = bgra.size();
  }
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return status == VP8_STATUS_OUT_OF_MEMORY ? kErrNoMemory : kErrCorrupt;
  if (f.has_alpha) {
    // Flatten onto white; rows are in block order already.
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* s = bgra.data() + size_t(y) * size_t(f.width) * 4;
      uint8_t* d = image.pixels() + size_t(y) * image.stride();
      for (int x = 0; x < f.width; ++x, s += 4, d += 3) {
        const int a = s[3];
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + 255 * (255 - a) + 127) / 255);
      }
    }
  }
  *out = std::move(image);
  return kOk;
}

int Collect(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<Bytes*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

int Encode(const Raster& image, const EncodeOptions& options, Bytes* out) {
  if (image.bits() != 24) return kErrDepth;
  if (image.width() > WEBP_MAX_DIMENSION || image.height() > WEBP_MAX_DIMENSION) return kErrFormat;
  const int quality = std::clamp(options.jpegQuality, 0, 100);
  WebPConfig config;
  if (!WebPConfigInit(&config)) return kErrNoMemory;
  if (quality >= 100) {
    config.lossless = 1;  // default effort, as cwebp -lossless
  } else {
    config.quality = float(quality);
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return kErrNoMemory;
  picture.use_argb = quality >= 100;
  picture.width = image.width();
  picture.height = image.height();
  // The top row is the last in the block: import with a negative stride.
  const int stride = -int(image.stride());
  if (!WebPPictureImportBGR(&picture, image.row(0), stride)) {
    WebPPictureFree(&picture);
    return kErrNoMemory;
  }
  picture.writer = Collect;
  picture.custom_ptr = out;
  const bool ok = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  if (!ok) {
    out->clear();
    return kErrNoMemory;
  }
  return kOk;
}

}  // namespace

extern const Reader kWebpReader{"WebP", 0, Identify, ReadHeader, Decode, nullptr, ReadMeta};
extern const Writer kWebpWriter{kFormatWebp, Encode};

}  // namespace imaging
