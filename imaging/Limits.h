// Size limits and the one checked helper every reader uses before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace imaging
