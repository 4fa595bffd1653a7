// Private header of the display conversions: exact nearest-colour search in a small palette.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/Raster.h"

namespace imaging {

// Nearest palette entry by squared RGB distance, ties to the lower index. RGB space is cut into
// 8 x 8 x 8 cells; a cell's candidates (every entry that can be nearest to some point of the cell)
// are found the first time the cell is asked, so a lookup searches a handful of entries. Not shared
// between threads: each band keeps its own.
class NearestColour {
 public:
  NearestColour(const Rgbq* palette, int count);
  int find(int r, int g, int b);

 private:
  struct Cell {
    uint32_t offset = 0;
    uint16_t count = 0;
    bool built = false;
  };
  void build(int cell);
  std::vector<int> red_, green_, blue_;
  std::vector<Cell> cells_;
  std::vector<uint8_t> candidates_;
};

}  // namespace imaging
