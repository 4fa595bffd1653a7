// Private header of the operations: helpers shared by geometry, colour reductions and promotions.
#pragma once

#include <cstdint>

#include "imaging/Raster.h"
#include "imaging/Status.h"

namespace imaging {

// Writes row y (from the top) of any supported depth as BGR triples into dst (3 × width bytes).
void ExpandRowToBgr(const Raster& src, int y, uint8_t* dst);

// Lanczos-3 resample of any depth to a 24-bit image of exactly width × height, pixel centres on
// pixel centres; factors of 4 or more are first box-averaged by an integer block.
int ResampleLanczos(const Raster& src, int width, int height, Raster* dst);

}  // namespace imaging
