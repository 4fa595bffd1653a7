// The colour reductions on image handles and the VGA table.
#include <new>

#include "imaging/Operations.h"
#include "imaging/ops/pquantise.h"

namespace imaging {

namespace {

// Runs a reduction on the handle's raster and installs the result only on success.
template <class F>
int Reduce(Handle h, F&& reduce) {
  try {
    const Raster* src = RasterOf(h);
    if (!src || src->empty()) return kErrHandle;
    // The reduction writes into a separate raster, so the handle's picture is still whole as the
    // source while it runs and stays as it was when the reduction fails.
    Raster out;
    if (int s = reduce(*src, &out); s < 0) return s;
    return ReplaceRaster(h, std::move(out));
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    // Any exception other than bad_alloc also ends here as an error code, so none leaves through
    // the handle functions.
    return kErrColorDepth;
  }
}

}  // namespace

const Rgbq* VgaPalette() {
  // Static storage keeps the returned pointer valid after the call. Entry 1, {0, 0, 128, 0}, is
  // dark red, as blue comes first.
  static const Rgbq kVga[16] = {
      {0, 0, 0, 0},     {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
      {128, 0, 0, 0},   {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
      {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
      {255, 0, 0, 0},   {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};  // blue, green, red
  return kVga;
}

int ReduceTo1BitPattern(Handle h) {  // 28
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceToMono(s, MonoMethod::kPattern, d); });
}
int ReduceTo1BitHalftone(Handle h) {  // 29
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceToMono(s, MonoMethod::kHalftone, d); });
}
int ReduceTo1BitDiffusion(Handle h) {  // 30
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceToMono(s, MonoMethod::kDiffusion, d); });
}
int ReduceTo4BitPattern(Handle h) {  // 31
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceToVga(s, false, d); });
}
int ReduceTo4BitDiffusion(Handle h) {  // 32
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceToVga(s, true, d); });
}
// 256 is a ceiling: a picture with no more distinct colours than that gets exactly those as its
// table, and the popularity count is skipped. Sources below 8 bits are refused with
// kErrColorDepth.
int ReduceTo8BitPopularity(Handle h) {  // 33
  return Reduce(h, [](const Raster& s, Raster* d) { return ReducePopularity(s, 256, Dither::kNone, d); });
}
int ReduceTo8BitGrayScale(Handle h) {  // 34
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceToGreyScale(s, d); });
}
int ReduceTo8BitMedianCut(Handle h) {  // 35
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceMedianCut(s, 256, Dither::kNone, d); });
}
namespace {
// `count` has two meanings: the number of entries in `table` when one is given, otherwise the most
// colours the octree may produce. Zero or less gives kErrColorDepth on both paths.
int Octree(Handle h, int bits, const Rgbq* table, int count, Dither dither) {
  return Reduce(h, [&](const Raster& s, Raster* d) {
    if (table) return ReduceOntoTable(s, bits, table, count, dither, d);
    return ReduceOctreeOptimised(s, bits, count, dither, d);
  });
}
}  // namespace

int ReduceOctree(Handle h, int bits, const Rgbq* table, int count) {  // 64
  return Octree(h, bits, table, count, Dither::kNone);
}
int ReduceTo8BitPopularityDiffusion(Handle h) {
  return Reduce(h, [](const Raster& s, Raster* d) { return ReducePopularity(s, 256, Dither::kDiffusion, d); });
}
// Diffusion changes the table as well as the mapping: the median cut means are first moved by two
// Lloyd steps.
int ReduceTo8BitMedianCutDiffusion(Handle h) {
  return Reduce(h, [](const Raster& s, Raster* d) { return ReduceMedianCut(s, 256, Dither::kDiffusion, d); });
}
// Without a table, 4 bits takes the longer settled octree with its own error bound, while 8 bits
// uses the same two-step octree as the plain reduction.
int ReduceOctreeDiffusion(Handle h, int bits, const Rgbq* table, int count) {
  return Octree(h, bits, table, count, Dither::kDiffusion);
}

}  // namespace imaging
