// Size limits and the one checked helper every reader uses before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Status.h"

namespace imaging {

constexpr int64_t kMaxSide = int64_t(1) << 24;

// Total pixels an image may have; 2^28 unless changed.
int64_t PixelLimit();
void SetPixelLimit(int64_t pixels);

// Bytes in one row of `width` pixels at `bits`, padded to 4 bytes.
constexpr size_t RowBytes(int64_t width, int bits) { return size_t((width * bits + 31) / 32) * 4; }

// Checks a size and depth against the limits and computes row and image bytes.
// kErrCorrupt for non-positive sizes or sides over kMaxSide, kErrNoMemory over the pixel limit.
int CheckImageSize(int64_t width, int64_t height, int bits, size_t* stride = nullptr, size_t* bytes = nullptr);

// Lower bounds on the data of a declared picture: a file shorter than the most compressed form of the
// size it declares is refused as corrupt before the picture is allocated.
// Huffman-coded JPEG: every 8 × 8 block's DC difference takes a code of at least one bit in some scan
// (an MCU holds h × v blocks of each component; luma alone has one a block of 8 × 8 pixels).
constexpr int64_t kJpegMinBitsPerBlock = 1;
// Run codes: a Sun byte-encoded run of 3 bytes gives at most 256 bytes; an RLE BMP ends every row
// with an end-of-line code (2 bytes), a delta or the end of the picture.
constexpr int64_t kSunRunBytes = 3, kSunRunMax = 256;
constexpr int64_t kBmpRleMinBytesPerRow = 2;
// An RLE8 or RLE4 run of 2 bytes gives at most 255 pixels.
constexpr uint64_t kBmpRleMaxPixelsPerByte = 128;
// The most bytes one byte of TIFF strip data can decode to, per compression: PackBits 2 bytes for
// 128, LZW with its 4096-code table about 1400, Deflate 1032. JPEG strips as JPEG files; CCITT codes
// take at least a bit a row.
constexpr int64_t kPackBitsMaxRatio = 64, kLzwMaxRatio = 1400, kDeflateMaxRatio = 1032;
// GIF's LZW keeps a full table of 12-bit codes (a deferred clear): one code gives at most 4096 bytes.
constexpr int64_t kGifLzwMaxRatio = 4096 * 8 / 12 + 1;
// A PCX run: 2 bytes give at most 63; a WPG or GEM IMG run or row repeat: 2 bytes give at most 255
// rows, so every 128 rows take at least a byte.
constexpr int64_t kPcxRunBytes = 2, kPcxRunMax = 63;
constexpr int64_t kRowsPerRepeatByte = 128;
// A WPG run gives at most 255 bytes for its 3 bytes.
constexpr int64_t kWpgRunMaxRatio = 85;
// A lossy WebP (VP8) key frame codes every 16 × 16 macroblock's modes at fixed probabilities: more
// than a bit each.
constexpr int64_t kVp8PixelsPerMinBit = 256;
// Background a picture may have beyond what its data holds (a GIF screen or a metafile's frame
// around a small picture): 16 M pixels, under 64 MB at 24 bits.
constexpr uint64_t kBackgroundFill = uint64_t(1) << 24;
// PackBits: 2 bytes give at most 128; a row packed on its own takes at least one run.
constexpr int64_t kPackBitsRunBytes = 2, kPackBitsRunMax = 128;

// The fewest bytes runs of `runBytes` each take for `raw` bytes when one run gives at most `runMax`.
constexpr uint64_t LeastRunBytes(uint64_t raw, uint64_t runBytes, uint64_t runMax) {
  return (raw + runMax - 1) / runMax * runBytes;
}

// kErrCorrupt when `available` bytes cannot hold `minimum`.
constexpr int CheckDataHolds(uint64_t available, uint64_t minimum) { return available < minimum ? kErrCorrupt : kOk; }

}  // namespace imaging
