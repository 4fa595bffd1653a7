// The screen form of an image: the device bitmap (19, with the display state of 54 and 76 passed in)
// and the logical palette (86).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/Imaging.h"

namespace imaging {

// What the image is shown on.
struct DisplayTarget {
  // True colour (the default), or an 8-bit display whose pixels index `systemPalette`.
  bool trueColor = true;
  // The realised system palette of the 8-bit display (all 256 entries are candidates).
  std::array<Rgbq, 256> systemPalette{};
  // 76: 0 none (each pixel takes the nearest entry), 1 pattern (ordered 8 x 8), 2 diffusion
  // (Floyd-Steinberg). Only the 8-bit display dithers; true colour is always exact.
  int dither = 0;
  // True colour at three bytes a pixel for a 24-bit picture: the display copy of a very large picture
  // then takes three quarters of the memory. Other depths stay at 32 bits.
  bool packed24 = false;
};

// A device bitmap: rows top-down, `stride` bytes apart (a multiple of 4).
// 32 bits: one uint32 0xFFRRGGBB per pixel, so the bytes are B, G, R, 0xFF on this little-endian
// machine, which is QImage::Format_RGB32 and can be wrapped without a copy.
// 24 bits (packed24): B, G, R per pixel, the row's padding zero, QImage::Format_BGR888.
// 8 bits: one index into `colors` (the system palette it was made for) per byte, Format_Indexed8.
struct DeviceBitmap {
  int width = 0;
  int height = 0;
  int bits = 0;
  size_t stride = 0;
  // Not zero-filled; every byte of every row, padding included, is written. A wrapper that must
  // outlive this object takes the buffer with release() and frees it with delete[].
  std::unique_ptr<uint32_t[]> buffer;
  std::array<Rgbq, 256> colors{};

  uint8_t* data() { return reinterpret_cast<uint8_t*>(buffer.get()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(buffer.get()); }
  uint8_t* row(int y) { return data() + size_t(y) * stride; }
  const uint8_t* row(int y) const { return data() + size_t(y) * stride; }
};

// 19: the device bitmap of the image. `width` and `height` are what the program passes, the image's
// own size; the bitmap always has the image's size (no stretching), and a size that does not match is
// ignored. Fails with kErrHandle for a bad handle, kErrNoMemory when the buffer cannot be had.
int MakeDeviceBitmap(Handle h, int width, int height, const DisplayTarget& target, DeviceBitmap* out);
int MakeDeviceBitmap(const Raster& image, const DisplayTarget& target, DeviceBitmap* out);

// The true-colour device bitmap of the rectangle (x, y, w, h) of a 24-bit image, rows top-down: what a
// view paints when it shows the picture without a device bitmap of the whole of it. kErrColorDepth for
// other depths, kErrHandle for a rectangle not inside the image. Touches nothing but the image and the
// result, so it needs no hold of the library.
int MakeDeviceBitmapPart(const Raster& image, int x, int y, int w, int h, DeviceBitmap* out);

// 86: the logical palette to realise while the image is shown. Palette images give their colour
// table (2, 16 or 256 entries); 16- and 24-bit images a fixed 256-entry palette suited to any picture,
// the 6 x 6 x 6 colour cube followed by 40 greys between its own six.
int MakeLogicalPalette(Handle h, Rgbq out[256], int* count);
int MakeLogicalPalette(const Raster& image, Rgbq out[256], int* count);

}  // namespace imaging
