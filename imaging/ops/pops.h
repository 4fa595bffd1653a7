// Private header of the operations: helpers shared by geometry, colour reductions and promotions.
#pragma once

#include <cstdint>

#include "imaging/Raster.h"
#include "imaging/Status.h"

namespace imaging {

// Writes row y (from the top) of any supported depth as BGR triples into dst (3 × width bytes).
void ExpandRowToBgr(const Raster& src, int y, uint8_t* dst);

// Area-averaging resample of any depth to a 24-bit image of exactly width × height. Each output
// pixel averages the source area it covers, with fractional weights at the edges (no half-pixel
// shift). Intended for shrinking; when enlarging it replicates pixels.
int ResampleArea(const Raster& src, int width, int height, Raster* dst);

}  // namespace imaging
