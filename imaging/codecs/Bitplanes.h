// Bit-plane rows (IFF ILBM, GEM IMG) to one index per pixel.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace imaging {

// Eight pixels' bits of one plane byte spread to the low bit of eight bytes (pixel 0 first).
inline const std::array<uint64_t, 256>& SpreadBits() {
  static const std::array<uint64_t, 256> table = [] {
    std::array<uint64_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
      for (unsigned k = 0; k < 8; ++k)
        if (v & (0x80u >> k)) t[v] |= uint64_t(1) << (8 * k);
    return t;
  }();
  return table;
}

// Adds plane `p` of a row (most significant bit first) into `index`, bit p of each pixel.
inline void AddPlane(const uint8_t* plane, int width, int p, uint8_t* index) {
  static_assert(std::endian::native == std::endian::little, "the spread table is little-endian");
  const std::array<uint64_t, 256>& spread = SpreadBits();
  const int full = width / 8;
  for (int b = 0; b < full; ++b) {
    const unsigned v = plane[b];
    if (!v) continue;
    uint64_t eight;
    std::memcpy(&eight, index + 8 * b, 8);
    eight |= spread[v] << p;
    std::memcpy(index + 8 * b, &eight, 8);
  }
  const uint8_t bit = uint8_t(1u << p);
  for (int x = full * 8; x < width; ++x)
    if (plane[x >> 3] & (0x80u >> (x & 7))) index[x] |= bit;
}

// Packs indices into a 1-, 4- or 8-bit library row.
inline void PackIndices(const uint8_t* index, int width, int bits, uint8_t* row) {
  if (bits == 8) {
    std::memcpy(row, index, size_t(width));
  } else if (bits == 4) {
    for (int x = 0; x + 1 < width; x += 2) row[x >> 1] = uint8_t(index[x] << 4 | (index[x + 1] & 15));
    if (width & 1) row[width >> 1] = uint8_t(index[width - 1] << 4);
  } else {
    std::memset(row, 0, size_t(width + 7) / 8);
    for (int x = 0; x < width; ++x)
      if (index[x] & 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
}

}  // namespace imaging
