// PCX and DCX against netpbm (pcxtoppm, ppmtopcx) and ImageMagick, plus hand-made corners.
#include <gtest/gtest.h>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kPcx = 2, kDcx = 11;

struct WriteCase {
  int bits;
  int width;
};

class PcxWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PcxWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  const WriteCase c = GetParam();
  const imaging::Raster image = MakeImage(c.width, 19, c.bits, 7);
  EXPECT_TRUE(WeWritePeerReads(image, kPcx, kPcx, "pcxtoppm {in} > {out}"));
  // ImageMagick ignores the header palette of 1-bit files (it shows pixel 0 white), netpbm honours it.
  if (c.bits > 1) {
    EXPECT_TRUE(WeWritePeerReads(image, kPcx, kPcx, "convert pcx:{in} -depth 8 ppm:{out}"));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, PcxWrite,
                         ::testing::Values(WriteCase{1, 1}, WriteCase{1, 13}, WriteCase{4, 5}, WriteCase{4, 32},
                                           WriteCase{8, 7}, WriteCase{8, 64}, WriteCase{24, 3}, WriteCase{24, 41}));

TEST(PcxRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* write;
    int bits;
  } flavours[] = {
      {"netpbm 24-bit planes", "ppmtopcx -24bit {in} > {out}", 24},
      {"netpbm 8-bit palette", "pnmquant 200 {in} | ppmtopcx -8bit > {out}", 8},
      {"netpbm 16 colours, 4 planes", "pnmquant 16 {in} | ppmtopcx -planes 4 > {out}", 4},
      {"netpbm 16 colours, packed", "pnmquant 16 {in} | ppmtopcx -packed > {out}", 4},
      {"netpbm 4 colours, packed 2 bits", "pnmquant 4 {in} | ppmtopcx -packed > {out}", 4},
      {"netpbm 4 colours, 2 planes", "pnmquant 4 {in} | ppmtopcx -planes 2 > {out}", 4},
      {"netpbm monochrome", "ppmtopgm {in} | pgmtopbm | ppmtopcx > {out}", 1},
      {"ImageMagick palette", "convert {in} -colors 100 -type Palette pcx:{out}", 8},
      {"ImageMagick true colour", "convert {in} -type TrueColor pcx:{out}", 24},
  };
  const Rgb source = ToRgb(MakeImage(45, 31, 24, 3));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, "pcxtoppm {in} > {out}", kPcx, &bits));
    EXPECT_EQ(bits, f.bits);
  }
}

TEST(PcxRead, DcxFirstPage) {
  TempDir dir;
  const std::string a = dir.path("a.ppm"), b = dir.path("b.ppm"), dcx = dir.path("x.dcx"), pnm = dir.path("p.ppm");
  ASSERT_TRUE(WritePpm(a, ToRgb(MakeImage(30, 20, 24, 1))));
  ASSERT_TRUE(WritePpm(b, ToRgb(MakeImage(17, 9, 24, 2))));
  ASSERT_TRUE(RunPeer("convert " + a + " -colors 64 -type Palette " + b + " -colors 64 -type Palette dcx:" + dcx));
  ASSERT_TRUE(RunPeer("convert 'dcx:" + dcx + "[0]' -depth 8 ppm:" + pnm));
  Rgb ours, peer;
  int format = -1;
  ASSERT_TRUE(DecodeFile(dcx, &ours, &format));
  EXPECT_EQ(format, kDcx);
  ASSERT_TRUE(ReadPnm(pnm, &peer));
  EXPECT_TRUE(SameRgb(ours, peer));
}

// A 3 x 2 8-bit file whose runs cross from one line into the next, with a trailer palette.
TEST(PcxRead, RunsAcrossLinesAndTrailerPalette) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u8(0x0A), w.u8(5), w.u8(1), w.u8(8);
  w.u16le(0), w.u16le(0), w.u16le(2), w.u16le(1), w.u16le(72), w.u16le(72);
  w.fill(0, 48), w.u8(0), w.u8(1), w.u16le(4), w.u16le(1), w.fill(0, 58);
  ASSERT_EQ(f.size(), 128u);
  // Lines are 4 bytes (3 pixels + pad): a run of 6 of index 5 covers line 0 and half of line 1.
  const uint8_t rle[] = {0xC6, 5, 0xC1, 0xC2, 9};
  w.bytes(rle, sizeof rle);
  w.u8(0x0C);
  for (int i = 0; i < 256; ++i) w.u8(uint8_t(i)), w.u8(uint8_t(255 - i)), w.u8(7);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 8);
  EXPECT_EQ(std::vector<uint8_t>(r->row(0), r->row(0) + 3), (std::vector<uint8_t>{5, 5, 5}));
  EXPECT_EQ(std::vector<uint8_t>(r->row(1), r->row(1) + 3), (std::vector<uint8_t>{5, 5, 0xC2}));
  EXPECT_EQ(r->palette()[0xC2].red, 0xC2);
  EXPECT_EQ(r->palette()[0xC2].green, 255 - 0xC2);
  imaging::CloseImage(h);
}

TEST(PcxRead, DamagedFilesFailCleanly) {
  TempDir dir;
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    const std::string pcx = dir.path("a.pcx");
    ASSERT_EQ(EncodeFile(MakeImage(40, 30, bits), kPcx, pcx), 0);
    ExpectCutsFailCleanly(ReadBytes(pcx));
  }
  // A run that would spill past the last line, and an absurd size.
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u8(0x0A), w.u8(5), w.u8(1), w.u8(8);
  w.u16le(0), w.u16le(0), w.u16le(0), w.u16le(0), w.u16le(72), w.u16le(72);
  w.fill(0, 48), w.u8(0), w.u8(1), w.u16le(2), w.u16le(1), w.fill(0, 58);
  w.u8(0xFF), w.u8(1);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  imaging::CloseImage(h);
  f[8] = 0xFF, f[9] = 0xFF, f[10] = 0xFF, f[11] = 0xFF, f[66] = 0xFF, f[67] = 0xFF;
  EXPECT_LT(imaging::LoadFromMemory(f.data(), f.size()), 0);
}

}  // namespace
