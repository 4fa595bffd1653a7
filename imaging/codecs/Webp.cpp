// WebP (format 44) through libwebp: 24-bit reads with alpha flattened onto white; 24-bit writes,
// lossy at the JPEG quality, lossless at quality 100.
#include <algorithm>
#include <cstring>

#include <webp/decode.h>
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

// Reverses the order of the rows in place: libwebp fills top row first, the raster stores bottom first.
void FlipRows(Raster* image) {
  const size_t stride = image->stride();
  Bytes tmp(stride);
  for (int top = 0, bottom = image->height() - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = image->pixels() + size_t(top) * stride;
    uint8_t* b = image->pixels() + size_t(bottom) * stride;
    std::memcpy(tmp.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, tmp.data(), stride);
  }
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  WebPBitstreamFeatures f;
  if (int s = Features(data, &f); s < 0) return s;
  Raster image;
  if (int s = Raster::Create(f.width, f.height, 24, &image); s < 0) return s;
  if (!f.has_alpha) {
    // Decode top-down into the block, then put the rows in the block's order.
    if (!WebPDecodeBGRInto(data.data(), data.size(), image.pixels(), image.imageBytes(), int(image.stride())))
      return kErrCorrupt;
    FlipRows(&image);
  } else {
    const size_t rowBytes = size_t(f.width) * 4;
    Bytes bgra(rowBytes * size_t(f.height));
    if (!WebPDecodeBGRAInto(data.data(), data.size(), bgra.data(), bgra.size(), int(rowBytes))) return kErrCorrupt;
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* s = bgra.data() + size_t(y) * rowBytes;
      uint8_t* d = image.row(y);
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

extern const Reader kWebpReader{"WebP", 0, Identify, ReadHeader, Decode};
extern const Writer kWebpWriter{kFormatWebp, Encode};

}  // namespace imaging
