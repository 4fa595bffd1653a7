// Sun Raster against netpbm (rasttopnm, pnmtorast) and ImageMagick, plus hand-made RLE and RGB files.
#include <gtest/gtest.h>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kSun = 37;

TEST(SunRasterWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  for (int bits : {1, 8, 24})
    for (int width : {1, 9, 33}) {  // odd widths: rows padded to 16 bits
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      const imaging::Raster image = MakeImage(width, 11, bits, 9);
      EXPECT_TRUE(WeWritePeerReads(image, kSun, kSun, "rasttopnm {in} > {out}"));
      EXPECT_TRUE(WeWritePeerReads(image, kSun, kSun, "convert sun:{in} -depth 8 ppm:{out}"));
    }
  // A two-colour picture that is not black and white keeps its colour map (ImageMagick ignores
  // 1-bit maps, netpbm honours them).
  imaging::Raster two = MakeImage(21, 5, 1, 2);
  two.setColor(0, 200, 10, 10), two.setColor(1, 10, 10, 200);
  EXPECT_TRUE(WeWritePeerReads(two, kSun, kSun, "rasttopnm {in} > {out}"));
}

TEST(SunRasterRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* write;
    int bits;
  } flavours[] = {
      {"netpbm 24-bit standard", "pnmtorast -standard {in} > {out}", 24},
      {"netpbm 24-bit RLE", "pnmtorast -rle {in} > {out}", 24},
      {"netpbm mapped RLE", "pnmquant 100 {in} | pnmtorast -rle > {out}", 8},
      {"netpbm grey", "ppmtopgm {in} | pnmtorast -standard > {out}", 8},
      {"netpbm 1-bit RLE", "ppmtopgm {in} | pgmtopbm | pnmtorast -rle > {out}", 1},
      {"ImageMagick true colour", "convert {in} sun:{out}", 24},
      {"ImageMagick palette", "convert {in} -colors 60 -type Palette sun:{out}", 8},
  };
  const Rgb source = ToRgb(MakeImage(45, 31, 24, 3));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, "rasttopnm {in} > {out}", kSun, &bits));
    EXPECT_EQ(bits, f.bits);
  }
}

imaging::Bytes SunHeader(uint32_t w, uint32_t h, uint32_t depth, uint32_t type, uint32_t mapType, uint32_t mapLength) {
  imaging::Bytes f;
  imaging::ByteWriter wr(&f);
  wr.u32be(0x59A66A95), wr.u32be(w), wr.u32be(h), wr.u32be(depth), wr.u32be(0), wr.u32be(type);
  wr.u32be(mapType), wr.u32be(mapLength);
  return f;
}

// RLE escapes (a literal 0x80, a run crossing a row end), RGB order in 24 and 32 bits.
TEST(SunRasterRead, EscapesAndByteOrders) {
  {
    imaging::Bytes f = SunHeader(3, 2, 8, 2, 0, 0);  // rows of 4 bytes (3 pixels + pad)
    const uint8_t rle[] = {0x80, 0x00, 0x80, 0x03, 7, 9, 0x80, 0x00, 0};
    f.insert(f.end(), rle, rle + sizeof rle);
    const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
    ASSERT_GT(h, 0);
    const imaging::Raster* r = imaging::RasterOf(h);
    EXPECT_EQ(std::vector<uint8_t>(r->row(0), r->row(0) + 3), (std::vector<uint8_t>{0x80, 7, 7}));
    EXPECT_EQ(std::vector<uint8_t>(r->row(1), r->row(1) + 3), (std::vector<uint8_t>{7, 9, 0x80}));
    EXPECT_EQ(r->palette()[0x80].red, 0x80);  // no map: grey levels
    imaging::CloseImage(h);
  }
  struct Order {
    uint32_t depth, type;
    std::vector<uint8_t> pixel;  // one pixel of red 10, green 20, blue 30, then the row pad
  } orders[] = {
      {24, 1, {30, 20, 10, 0}}, {24, 3, {10, 20, 30, 0}}, {32, 1, {0, 30, 20, 10}}, {32, 3, {0, 10, 20, 30}}};
  for (const Order& o : orders) {
    SCOPED_TRACE(std::to_string(o.depth) + " bits, type " + std::to_string(o.type));
    imaging::Bytes f = SunHeader(1, 1, o.depth, o.type, 0, 0);
    f.insert(f.end(), o.pixel.begin(), o.pixel.end());
    const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
    ASSERT_GT(h, 0);
    const uint8_t* p = imaging::RasterOf(h)->row(0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{30, 20, 10}));
    imaging::CloseImage(h);
  }
}

TEST(SunRasterRead, DamagedFilesFailCleanly) {
  TempDir dir;
  for (int bits : {1, 8, 24}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(EncodeFile(MakeImage(40, 30, bits), kSun, dir.path("a.ras")), 0);
    ExpectCutsFailCleanly(ReadBytes(dir.path("a.ras")));
  }
  // A colour map longer than the file, and a run past the picture's end.
  imaging::Bytes map = SunHeader(2, 2, 8, 1, 1, 0x7FFFFFFF);
  EXPECT_EQ(imaging::LoadFromMemory(map.data(), map.size()), imaging::kErrCorrupt);
  imaging::Bytes run = SunHeader(2, 1, 8, 2, 0, 0);
  const uint8_t rle[] = {0x80, 0xFF, 5};
  run.insert(run.end(), rle, rle + 3);
  const imaging::Handle h = imaging::LoadFromMemory(run.data(), run.size());
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::RasterOf(h)->row(0)[1], 5);
  imaging::CloseImage(h);
}

}  // namespace
