// Private header of the geometry and promotion operations: the raster-level forms behind the handles.
// Each builds its result in a new raster and may throw std::bad_alloc; the handle entries turn that
// into kErrNoMemory.
#pragma once

#include "imaging/Raster.h"
#include "imaging/Status.h"

namespace imaging {

// Clockwise by 90, 180 or 270 degrees; any other angle is kErrCorrupt. All depths.
int Rotate(const Raster& src, int degrees, Raster* dst);
// Mirror left to right / top to bottom. All depths.
int FlipHorizontal(const Raster& src, Raster* dst);
int FlipVertical(const Raster& src, Raster* dst);
// The same three where the pixels lie: `reverse` mirrors each row, `upsideDown` swaps the rows.
int FlipInPlace(Raster& image, bool reverse, bool upsideDown);

// Nearest neighbour sampled at pixel centres, colour table kept. All depths.
int ResizeNearest(const Raster& src, int width, int height, Raster* dst);
// 24-bit only: Lanczos-3 both ways (see ResampleLanczos), pixel centres on pixel centres. Palette
// images give kErrPaletteImage, 16 bits kErrColorDepth.
int ResizeSmooth(const Raster& src, int width, int height, Raster* dst);

// To 8 bits from 1 and 4 (the table grows, indices stay), to 24 bits from 1, 4, 8 and 16.
// A source already at the target depth is copied; a deeper one gives kErrColorDepth.
int Promote(const Raster& src, int bits, Raster* dst);

}  // namespace imaging
