// Pictures for the benchmarks, made in memory: a photograph-like 24-bit image (smooth shapes and
// fine noise, which is what cameras give codecs) and palette images with flat areas at 1, 4 and 8 bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/Raster.h"
#include "imaging/codecs/pcodecs.h"

namespace bench {

// A camera's frame: 6000 x 4000, 24 megapixels.
constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

namespace detail {

inline uint32_t Next(uint32_t* s) {
  uint32_t x = *s;
  x ^= x << 13, x ^= x >> 17, x ^= x << 5;
  return *s = x;
}

// Brightness of channel c at (x, y) from separable waves, 0..255 before noise.
struct Waves {
  std::vector<float> col[3][2], row[3][2];
  Waves(int width, int height, unsigned seed) {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 2; ++k) {
        const float fx = 0.0011f * float(1 + c + 2 * k + seed % 3), fy = 0.0017f * float(2 + c + k);
        col[c][k].resize(size_t(width));
        row[c][k].resize(size_t(height));
        for (int x = 0; x < width; ++x) col[c][k][size_t(x)] = std::sin(float(x) * fx + float(c + k));
        for (int y = 0; y < height; ++y) row[c][k][size_t(y)] = std::cos(float(y) * fy + float(seed + k));
      }
  }
  float at(int c, int x, int y) const {
    return 128.0f + 70.0f * col[c][0][size_t(x)] * row[c][0][size_t(y)] +
           45.0f * col[c][1][size_t(x)] * row[c][1][size_t(y)];
  }
};

inline uint8_t Clamp(float v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace detail

inline imaging::Raster Photo(int width, int height, unsigned seed = 1) {
  imaging::Raster r;
  if (imaging::Raster::Create(width, height, 24, &r) < 0) return r;
  const detail::Waves w(width, height, seed);
  uint32_t s = 2463534242u + seed;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const float noise = float(int(detail::Next(&s) & 15) - 8);
      p[0] = detail::Clamp(w.at(2, x, y) + noise);
      p[1] = detail::Clamp(w.at(1, x, y) + noise);
      p[2] = detail::Clamp(w.at(0, x, y) + noise);
    }
  }
  return r;
}

// The photograph's brightness in 2, 16 or 256 levels: flat bands with ragged edges, like a
// reduced picture or a drawing; a colour ramp as the table.
inline imaging::Raster PaletteImage(int width, int height, int bits, unsigned seed = 1) {
  imaging::Raster r;
  if (imaging::Raster::Create(width, height, bits, &r) < 0) return r;
  const int colors = r.colors();
  for (int i = 0; i < colors; ++i)
    r.setColor(i, uint8_t(i * 255 / (colors - 1)), uint8_t((i * 97) & 255), uint8_t(255 - i * 255 / (colors - 1)));
  const detail::Waves w(width, height, seed);
  uint32_t s = 88172645u + seed;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < width; ++x) {
      const float v = w.at(1, x, y) + float(int(detail::Next(&s) & 3) - 2);
      imaging::SetPixelIndex(p, x, bits, int(detail::Clamp(v)) * colors / 256);
    }
  }
  return r;
}

// A photograph as a JPEG file (our encoder: quality 90, 4:2:0, baseline), written aside and renamed into
// place so that an interrupted run leaves no half file. False when it cannot be written.
inline bool WritePhotoJpeg(const std::string& path, int width, int height, unsigned seed = 1) {
  constexpr int kFormatJpeg = 13;
  const imaging::Raster photo = Photo(width, height, seed);
  imaging::EncodeOptions opt;
  opt.format = kFormatJpeg;
  opt.jpegQuality = 90;
  imaging::Bytes bytes;
  const imaging::Writer* w = imaging::FindWriter(kFormatJpeg);
  if (!w || w->encode(photo, opt, &bytes) < 0) return false;
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace bench
