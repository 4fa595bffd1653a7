// X Bitmap against netpbm (xbmtopbm, pbmtoxbm) and ImageMagick, plus a hand-made X10 file.
#include <gtest/gtest.h>

#include <string>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kXbm = 20;

TEST(XbmWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  for (int width : {1, 8, 13, 40}) {
    SCOPED_TRACE(width);
    const imaging::Raster image = MakeImage(width, 7, 1, 8);  // 0 black, 1 white
    EXPECT_TRUE(WeWritePeerReads(image, kXbm, kXbm, "xbmtopbm {in} > {out}"));
    EXPECT_TRUE(WeWritePeerReads(image, kXbm, kXbm, "convert xbm:{in} -depth 8 ppm:{out}"));
    // The other way round (0 white, 1 black) reads back the same.
    imaging::Raster swapped = MakeImage(width, 7, 1, 8);
    swapped.setColor(0, 255, 255, 255), swapped.setColor(1, 0, 0, 0);
    EXPECT_TRUE(WeWritePeerReads(swapped, kXbm, kXbm, "xbmtopbm {in} > {out}"));
  }
}

TEST(XbmRead, PeerFlavours) {
  const char* const writers[] = {
      "ppmtopgm {in} | pgmtopbm | pbmtoxbm > {out}",
      "ppmtopgm {in} | pgmtopbm | pbmtoxbm -x10 > {out}",  // 16-bit shorts
      "convert {in} -monochrome xbm:{out}",
  };
  const Rgb source = ToRgb(MakeImage(45, 31, 24, 3));
  for (const char* write : writers) {
    SCOPED_TRACE(write);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, write, "xbmtopbm {in} > {out}", kXbm, &bits));
    EXPECT_EQ(bits, 1);
  }
}

TEST(XbmRead, HandMadeShortsAndDecimals) {
  // 18 x 2 in X10 shorts: each row takes two shorts, least significant bit leftmost.
  const std::string text =
      "#define odd_width 18\n#define odd_height 2\n#define odd_x_hot 1\n"
      "static short odd_bits[] = {\n 0x0001, 0x0002, 0x8000, 3 };\n";
  const imaging::Handle h = imaging::LoadFromMemory(text.data(), text.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 1);
  for (int x = 0; x < 18; ++x) {
    const bool want0 = x == 0 || x == 17, want1 = x == 15 || x == 16 || x == 17;
    const int i0 = imaging::PixelIndex(r->row(0), x, 1), i1 = imaging::PixelIndex(r->row(1), x, 1);
    EXPECT_EQ(r->palette()[i0].red == 0, want0) << x;
    EXPECT_EQ(r->palette()[i1].red == 0, want1) << x;
  }
  imaging::CloseImage(h);
}

TEST(XbmRead, DamagedFilesFailCleanly) {
  TempDir dir;
  ASSERT_EQ(EncodeFile(MakeImage(40, 30, 1), kXbm, dir.path("a.xbm")), 0);
  ExpectCutsFailCleanly(ReadBytes(dir.path("a.xbm")));
  const std::string huge = "#define a_width 99999999\n#define a_height 99999999\nstatic char a_bits[] = {0};";
  EXPECT_LT(imaging::LoadFromMemory(huge.data(), huge.size()), 0);
  const std::string empty = "#define a_width 8\n#define a_height 8\nstatic char a_bits[] = { };";
  EXPECT_EQ(imaging::LoadFromMemory(empty.data(), empty.size()), imaging::kErrCorrupt);
}

}  // namespace
