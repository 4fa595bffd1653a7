// Private header of the colour reductions: dithering onto fixed tables, the quantisers and the
// nearest-colour map they all map through.
//
// Every reduction reads any depth the library holds (palette sources by the colours of their table),
// writes a new raster of its target depth with a full colour table (unused entries black) and
// returns a status; a source shallower than the target is refused with kErrColorDepth.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/Raster.h"
#include "imaging/Status.h"

namespace imaging {

enum class MonoMethod { kPattern, kHalftone, kDiffusion };
// How pixels go onto a chosen table: nearest colour, or Floyd-Steinberg (serpentine) error diffusion.
enum class Dither { kNone, kDiffusion };

int ReduceToMono(const Raster& src, MonoMethod method, Raster* dst);  // black-and-white table
int ReduceToVga(const Raster& src, bool diffusion, Raster* dst);      // ordered dither or diffusion
int ReduceToGreyScale(const Raster& src, Raster* dst);                 // 8 bits, 256 greys
// Optimised palettes of at most `colors` entries (1 to 256, at most 16 for 4 bits). An image that
// has no more distinct colours than that keeps them exactly.
int ReducePopularity(const Raster& src, int colors, Dither dither, Raster* dst);
int ReduceMedianCut(const Raster& src, int colors, Dither dither, Raster* dst);
int ReduceOctreeOptimised(const Raster& src, int bits, int colors, Dither dither, Raster* dst);
// Every pixel takes the nearest of table[0 .. count) (count clamped to the target depth's entries);
// the result's table is those entries, the rest black.
int ReduceOntoTable(const Raster& src, int bits, const Rgbq* table, int count, Dither dither, Raster* dst);

// Luminance 0..255 of an RGB colour (ITU-R 601 weights in 8.8 fixed point).
inline int Luma(int r, int g, int b) { return (r * 77 + g * 150 + b * 29 + 128) >> 8; }

// Exact nearest table colour (squared RGB distance, ties to the lowest index) through a lazily filled
// lattice (64 cells a side for large tables and many lookups, else 32, which stays in cache): each
// cell holds its one possible answer or the few candidates that can be nearest somewhere inside it,
// so a pixel costs one lookup and rarely a short scan.
class NearestColor {
 public:
  NearestColor(const Rgbq* table, int count, int64_t lookups = 0);
  int find(int r, int g, int b) {
    const uint32_t cell = uint32_t(r >> shift_) << (2 * bits_) | uint32_t(g >> shift_) << bits_ | uint32_t(b >> shift_);
    uint32_t e = cells_[cell];
    if (e == 0) e = fill(cell);
    if (e & kSingle) return int(e & 0xFF);
    return scan(e, r, g, b);
  }

 private:
  static constexpr uint32_t kSingle = 0x80000000u;
  uint32_t fill(uint32_t cell);
  int scan(uint32_t e, int r, int g, int b) const;
  struct Entry {
    int r, g, b, index;
  };
  int bits_ = 6, shift_ = 2;      // lattice bits per channel
  std::vector<Entry> colors_;     // distinct colours, each with its lowest index, in index order
  std::vector<int32_t> r2_, g2_, b2_;  // the colours in doubled coordinates, for filling cells
  std::vector<uint32_t> cells_;   // 0 unknown; kSingle | index; or candidate offset << 9 | count
  std::vector<uint16_t> pool_;    // candidate lists (positions in colors_)
};

// Maps a source onto table[0 .. count) at `bits` (4 or 8; 1 works too) through NearestColor. Diffusion
// holds each pixel's error to `bound` levels a channel; 0 takes the table's own bound.
int MapOntoTable(const Raster& src, int bits, const Rgbq* table, int count, Dither dither, Raster* dst, int bound = 0);
// The error bound a settled table is diffused with (see SettleForDiffusion).
constexpr int kSettledBound = 32;
// Moves a table's entries for output diffused with kSettledBound. Diffusion reaches colours by mixing
// entries, so each entry is moved to the mean of the colours wanted by the pixels that took it (source
// plus received error), which draws the outer entries out to where the picture's extremes can be
// mixed: a handful of such steps on sampled rows, each scored by the error of the result's small-block
// means, the best table kept (never one that scores worse than the table given).
void SettleForDiffusion(const Raster& src, std::vector<Rgbq>* table);

// Row y of the source as BGR triples: the row itself for 24 bits, else expanded into scratch.
const uint8_t* BgrRow(const Raster& src, int y, uint8_t* scratch);
// Packs one index per pixel into a 1-, 4- or 8-bit row.
void PackRow(const uint8_t* index, int width, int bits, uint8_t* row);

// The distinct colours (0xRRGGBB) of an image when there are at most `limit`; false when more.
bool DistinctColors(const Raster& src, int limit, std::vector<uint32_t>* colors);

}  // namespace imaging
