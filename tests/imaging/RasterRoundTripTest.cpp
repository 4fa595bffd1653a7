// Every raster writer against its own reader on pictures made to stress run coders: noise, runs of
// random lengths (many of one and two), and long flat stretches, at widths around packet limits.
#include <gtest/gtest.h>

#include <random>

#include "CodecCases.h"

using namespace testpeer;

namespace {

imaging::Raster Stress(int width, int height, int bits, unsigned seed) {
  imaging::Raster r = MakeImage(width, height, bits, seed);  // a full colour table
  std::mt19937 rng(seed);
  const size_t bytes = (size_t(width) * bits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = r.row(y);
    const int kind = y % 3;
    size_t x = 0;
    while (x < bytes) {
      const size_t run = kind == 0 ? 1 : kind == 1 ? 1 + rng() % 3 : 1 + rng() % 300;
      const uint8_t v = uint8_t(rng());
      for (size_t k = 0; k < run && x < bytes; ++k) row[x++] = v;
    }
    if (bits == 16)
      for (size_t i = 1; i < bytes; i += 2) row[i] &= 0x7F;
  }
  return r;
}

TEST(RasterRoundTrip, WritersAgreeWithTheirReaders) {
  const struct {
    int format;
    std::vector<int> depths;
  } formats[] = {{2, {1, 4, 8, 24}}, {3, {8, 24}},      {37, {1, 8, 24}}, {36, {1, 4, 8, 24}},
                 {35, {8}},          {20, {1}},          {25, {4}},        {27, {1, 4, 8, 24}}};
  TempDir dir;
  unsigned seed = 1;
  for (const auto& f : formats)
    for (int bits : f.depths)
      for (int width : {1, 2, 3, 63, 64, 127, 128, 129, 256}) {
        SCOPED_TRACE("format " + std::to_string(f.format) + ", " + std::to_string(bits) + " bits, width " +
                     std::to_string(width));
        const imaging::Raster image = Stress(width, 9, bits, seed++);
        const std::string file = dir.path("a.img");
        ASSERT_EQ(EncodeFile(image, f.format, file), 0);
        Rgb back;
        ASSERT_TRUE(DecodeFile(file, &back));
        EXPECT_TRUE(SameRgb(back, ToRgb(image)));
      }
}

}  // namespace
