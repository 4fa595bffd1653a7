// Processing operations on image handles. Each reads the handle's image, builds a new one and puts it
// behind the handle only on success; a failure leaves the image as it was. Returns a status.
#pragma once

#include "imaging/Imaging.h"

namespace imaging {

// --- Geometry ----------------------------------------------------------------------------------
int RotateImage(Handle h, int degrees);            // 21: clockwise by 90, 180 or 270
int FlipImageHorizontal(Handle h);                 // 22
int FlipImageVertical(Handle h);                   // 23
// 22, 23 and 21 by 180 degrees in the image's own block (the caller's block for an image opened by
// reference, which these change): rows swapped and reversed where they lie, nothing the size of the
// picture allocated. The result equals the operations above, row padding untouched.
int FlipImageHorizontalInPlace(Handle h);
int FlipImageVerticalInPlace(Handle h);
int RotateImage180InPlace(Handle h);
int ResizePaletteImage(Handle h, int width, int height);    // 25: nearest neighbour, table kept
int ResizeTrueColorImage(Handle h, int width, int height);  // 65: Lanczos-3

// --- Colour reductions ---------------------------------------------------------------------------
int ReduceTo1BitPattern(Handle h);     // 28: 8 x 8 ordered dither onto black and white
int ReduceTo1BitHalftone(Handle h);    // 29: clustered-dot screen
int ReduceTo1BitDiffusion(Handle h);   // 30: Floyd-Steinberg, serpentine
int ReduceTo4BitPattern(Handle h);     // 31: ordered dither onto the VGA table
int ReduceTo4BitDiffusion(Handle h);   // 32: error diffusion onto the VGA table
int ReduceTo8BitPopularity(Handle h);  // 33
int ReduceTo8BitGrayScale(Handle h);   // 34: 256 greys
int ReduceTo8BitMedianCut(Handle h);   // 35: Heckbert's median cut
// 64: octree to 4 or 8 bits. Without a table the palette is optimised for `count` colours; with one,
// every pixel takes the nearest of the table's first `count` colours.
int ReduceOctree(Handle h, int bits, const Rgbq* table, int count);
// 33, 35 and 64 with Floyd-Steinberg error diffusion (serpentine, the error held to a bound) onto the
// same table instead of the nearest colour.
int ReduceTo8BitPopularityDiffusion(Handle h);
int ReduceTo8BitMedianCutDiffusion(Handle h);
int ReduceOctreeDiffusion(Handle h, int bits, const Rgbq* table, int count);

// --- Promotions ------------------------------------------------------------------------------------
int PromoteTo8Bit(Handle h);   // 46
int PromoteTo24Bit(Handle h);  // 47

// The 16-colour VGA table the 4-bit reductions map onto.
const Rgbq* VgaPalette();

}  // namespace imaging
