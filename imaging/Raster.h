// The library's image: one packed-DIB block (40-byte header, colour table, bottom-up rows padded to 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

#pragma pack(push, 1)
struct DibHeader {  // BITMAPINFOHEADER layout, little-endian
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
struct Rgbq {  // RGBQUAD: blue, green, red, reserved
  uint8_t blue, green, red, reserved;
};
#pragma pack(pop)
static_assert(sizeof(DibHeader) == 40);
static_assert(sizeof(Rgbq) == 4);

inline bool operator==(Rgbq a, Rgbq b) {
  return a.blue == b.blue && a.green == b.green && a.red == b.red;
}

// Depths the library holds: 1, 4, 8 (colour table of 2, 16, 256), 16 (5-5-5) and 24 (BGR).
inline bool IsSupportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24; }
// Colour-table entries for a depth as the library keeps it: 2, 16, 256 or 0.
inline int PaletteEntries(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// Entry i of a colour table from red, green and blue; a grey ramp (black to white) over `colors` entries.
inline void SetColor(Rgbq* table, int i, uint8_t r, uint8_t g, uint8_t b) { table[i] = Rgbq{b, g, r, 0}; }
void SetGreyPalette(Rgbq* table, int colors);

class Raster {
 public:
  Raster() = default;
  Raster(Raster&&) noexcept;
  Raster& operator=(Raster&&) noexcept;
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;
  ~Raster();

  // A new zero-filled image. Fails with kErrCorrupt for a bad size or depth, kErrNoMemory past the limits.
  static int Create(int width, int height, int bits, Raster* out);
  // The same with the pixel bytes left as they come (header and colour table cleared), for a decoder
  // that writes every pixel byte, row padding included: a large block's pages are then cleared once, by
  // the system, instead of once more here.
  static int CreateUncleared(int width, int height, int bits, Raster* out);
  // The same in the caller's block of BlockBytes() bytes, which outlives the raster (it is not freed).
  static int CreateIn(uint8_t* block, int width, int height, int bits, Raster* out);
  // The size of the block a picture of this size and depth takes; 0 for one the library refuses.
  static size_t BlockBytes(int width, int height, int bits);
  // A copy of a packed DIB (40-byte or 12-byte core header; biClrUsed honoured; BI_RGB only).
  static int CopyFrom(const void* dib, size_t available, Raster* out);
  // Refers to the caller's packed DIB without copying when it is already in the library's form;
  // otherwise copies. The caller's block must outlive the raster.
  static int Reference(void* dib, size_t available, Raster* out);
  // A deep copy of this image.
  int Clone(Raster* out) const;

  bool empty() const { return dib_ == nullptr; }
  bool borrowed() const { return dib_ != nullptr && !owned_; }
  int width() const { return header()->width; }
  int height() const { return header()->height; }
  int bits() const { return header()->bitCount; }
  int colors() const { return PaletteEntries(bits()); }
  size_t stride() const { return stride_; }

  DibHeader* header() { return reinterpret_cast<DibHeader*>(dib_); }
  const DibHeader* header() const { return reinterpret_cast<const DibHeader*>(dib_); }
  Rgbq* palette() { return reinterpret_cast<Rgbq*>(dib_ + sizeof(DibHeader)); }
  const Rgbq* palette() const { return reinterpret_cast<const Rgbq*>(dib_ + sizeof(DibHeader)); }
  uint8_t* pixels() { return dib_ + pixelOffset(); }
  const uint8_t* pixels() const { return dib_ + pixelOffset(); }
  // Row y counted from the top of the picture.
  uint8_t* row(int y) { return pixels() + size_t(height() - 1 - y) * stride_; }
  const uint8_t* row(int y) const { return pixels() + size_t(height() - 1 - y) * stride_; }
  size_t pixelOffset() const { return sizeof(DibHeader) + size_t(colors()) * 4; }
  size_t imageBytes() const { return stride_ * size_t(height()); }

  // The whole packed DIB block.
  const uint8_t* dib() const { return dib_; }
  size_t dibSize() const { return pixelOffset() + imageBytes(); }

  // Gives up an owned block (allocated with calloc; the caller frees it with free) and leaves the
  // raster empty; null for a borrowed or empty raster.
  uint8_t* ReleaseBlock();

  // Sets palette entry i; a helper for decoders.
  void setColor(int i, uint8_t r, uint8_t g, uint8_t b) { SetColor(palette(), i, r, g, b); }
  // Fills the colour table with a grey ramp (black to white).
  void setGreyPalette();

 private:
  uint8_t* dib_ = nullptr;
  size_t stride_ = 0;
  bool owned_ = false;
  void release();
  static int Make(int width, int height, int bits, bool clear, Raster* out);
  void init(uint8_t* block, bool owned, int width, int height, int bits, size_t stride, size_t bytes);
};

}  // namespace imaging
