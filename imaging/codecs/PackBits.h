// PackBits (Apple, also IFF ByteRun1 and Photoshop RLE): bounds-checked unpacking and packing.
#pragma once

#include <algorithm>
#include <cstring>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

// Unpacks from `in` until `dst` holds `n` units of `unit` bytes (1, or 2 for 16-bit pixel runs) or
// the input ends. A run that would pass the end is cut there. Returns the bytes written.
inline size_t UnpackBits(ByteReader& in, uint8_t* dst, size_t n, int unit = 1) {
  const size_t total = n * size_t(unit);
  size_t out = 0;
  while (out < total && !in.atEnd()) {
    const int c = int8_t(in.u8());
    if (c >= 0) {  // c + 1 literal units
      const size_t want = size_t(c + 1) * size_t(unit);
      const size_t take = std::min({want, total - out, in.remaining()});
      ByteView lit = in.bytes(take);
      std::memcpy(dst + out, lit.data(), take);
      out += take;
      if (take < want) in.skip(std::min(want - take, in.remaining()));
    } else if (c != -128) {  // 1 - c copies of the next unit
      ByteView v = in.bytes(size_t(unit));
      if (v.empty()) break;
      const size_t reps = size_t(1 - c);
      for (size_t i = 0; i < reps && out < total; ++i) {
        const size_t k = std::min(size_t(unit), total - out);
        std::memcpy(dst + out, v.data(), k);
        out += k;
      }
    }
  }
  return out;
}

// Same, over a view of exactly the packed bytes of one row.
inline size_t UnpackBits(ByteView packed, uint8_t* dst, size_t n, int unit = 1) {
  ByteReader in(packed);
  return UnpackBits(in, dst, n, unit);
}

// Packs `n` bytes: runs of 3 or more equal bytes (2 at a literal's end) become repeats, the rest
// literals of at most 128 bytes.
inline void PackBits(const uint8_t* src, size_t n, Bytes* out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && src[i + run] == src[i]) ++run;
    if (run >= 3 || (run == 2 && i + 2 == n)) {
      out->push_back(uint8_t(257 - run));
      out->push_back(src[i]);
      i += run;
      continue;
    }
    // Literal: up to the next run of three.
    size_t j = i;
    while (j < n && j - i < 128) {
      if (j + 2 < n && src[j] == src[j + 1] && src[j] == src[j + 2]) break;
      ++j;
    }
    if (j == i) j = i + 1;
    out->push_back(uint8_t(j - i - 1));
    out->insert(out->end(), src + i, src + j);
    i = j;
  }
}

}  // namespace imaging
