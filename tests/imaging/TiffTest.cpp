// TIFF reader and writers against ImageMagick (libtiff-based) and netpbm's tifftopnm.
#include <gtest/gtest.h>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct WriteCase {
  int format;
  int bits;
};

class TiffWrite : public ::testing::TestWithParam<WriteCase> {};

// Ours writes, tifftopnm and ours read back, pixels exact; the id read back is the id written.
TEST_P(TiffWrite, PeerAndSelfReadWhatWeWrite) {
  const WriteCase c = GetParam();
  TempDir dir;
  const imaging::Raster image = MakeImage(37, 23, c.bits);
  const std::string tif = dir.path("out.tif"), ppm = dir.path("peer.ppm");
  ASSERT_EQ(EncodeFile(image, c.format, tif), 0);
  Rgb ours;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(tif, &ours, &format, &bits));
  EXPECT_EQ(format, c.format);
  EXPECT_EQ(bits, c.bits);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(Shell("tifftopnm -quiet " + tif + " > " + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

INSTANTIATE_TEST_SUITE_P(FormatsAndDepths, TiffWrite,
                         ::testing::Values(WriteCase{0, 1}, WriteCase{0, 4}, WriteCase{0, 8}, WriteCase{0, 24},
                                           WriteCase{7, 1}, WriteCase{8, 1}, WriteCase{9, 1}, WriteCase{10, 1},
                                           WriteCase{16, 1}));

// A two-colour picture that is not black and white: a palette TIFF keeps its colours, a fax coding
// keeps its shapes with the darker colour as black.
TEST(TiffWrite, TwoColourPalettes) {
  imaging::Raster image = MakeImage(29, 11, 1);
  image.setColor(0, 200, 220, 40);  // light
  image.setColor(1, 20, 0, 120);    // dark
  TempDir dir;
  const std::string plain = dir.path("plain.tif"), fax = dir.path("fax.tif");
  ASSERT_EQ(EncodeFile(image, 0, plain), 0);
  ASSERT_EQ(EncodeFile(image, 10, fax), 0);
  Rgb ours, peer;
  ASSERT_TRUE(DecodeFile(plain, &ours));
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(MagickDecode(plain, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));

  imaging::Raster bw;
  ASSERT_EQ(image.Clone(&bw), 0);
  bw.setColor(0, 255, 255, 255);
  bw.setColor(1, 0, 0, 0);
  ASSERT_TRUE(DecodeFile(fax, &ours));
  EXPECT_TRUE(SameRgb(ours, ToRgb(bw)));
}

// Files ImageMagick writes, read by us and compared with tifftopnm's decoding, or ImageMagick's where
// alpha must be flattened or 16-bit samples scaled (tifftopnm truncates them to 8 bits first, and
// ImageMagick rounds differently from the exact v * 255 / 65535, hence a PSNR bound there).
TEST(TiffRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* options;
    int format;
    int bits;
    double minPsnr;  // 0: exact
    const char* peerOptions;
  } flavours[] = {
      {"RGB uncompressed", "-compress none", 0, 24, 0, ""},
      {"RGB LZW", "-compress lzw", imaging::kFormatTiffLzwColor, 24, 0, ""},
      {"RGB ZIP", "-compress zip", imaging::kFormatTiffDeflate, 24, 0, ""},
      {"palette LZW", "-type palette -colors 100 -compress lzw", imaging::kFormatTiffLzwColor, 8, 0, ""},
      {"bilevel LZW", "-monochrome -depth 1 -compress lzw", 9, 1, 0, ""},
      {"RGB tiles", "-define tiff:tile-geometry=16x16", 0, 24, 0, ""},
      {"RGB planes", "-interlace plane", 0, 24, 0, ""},
      {"RGB 16 bits", "-depth 16", 0, 24, 45, "-depth 8"},
      {"RGB with alpha", "-alpha set -channel A -fx 'i/w' +channel", 0, 24, 40, "-background white -alpha remove"},
      {"grey 8 bits", "-colorspace gray -depth 8", 0, 8, 0, ""},
      {"grey 16 bits ZIP", "-colorspace gray -depth 16 -compress zip", imaging::kFormatTiffDeflate, 8, 45, "-colorspace gray"},
      {"grey 4 bits", "-colorspace gray -depth 4", 0, 4, 0, ""},
      {"grey 2 bits", "-colorspace gray -depth 2", 0, 4, 0, ""},
      {"grey tiles", "-colorspace gray -depth 8 -define tiff:tile-geometry=32x16", 0, 8, 0, ""},
      {"palette 8", "-type palette -colors 100", 0, 8, 0, ""},
      {"palette 4", "-type palette -colors 12 -depth 4", 0, 4, 0, ""},
      {"bilevel PackBits", "-monochrome -depth 1 -compress rle", 16, 1, 0, ""},
      {"bilevel G3", "-monochrome -compress fax", 8, 1, 0, ""},
      {"bilevel G4", "-monochrome -compress group4", 10, 1, 0, ""},
      {"min-is-white grey", "-colorspace gray -depth 8 -define quantum:polarity=min-is-white", 0, 8, 0, ""},
      {"CMYK", "-colorspace cmyk", 0, 24, 40, ""},
      {"JPEG", "-compress jpeg -quality 90", 40, 24, 40, ""},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(45, 31))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    const std::string tif = dir.path("peer.tif");
    ASSERT_TRUE(Shell(std::string("convert ") + src + " " + f.options + " " + tif));
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(tif, &ours, &format, &bits));
    EXPECT_EQ(format, f.format);
    EXPECT_EQ(bits, f.bits);
    if (*f.peerOptions) {
      ASSERT_TRUE(MagickDecode(tif, &peer, f.peerOptions));
    } else {
      const std::string ppm = dir.path("peer.pnm");
      ASSERT_TRUE(Shell("tifftopnm -quiet " + tif + " > " + ppm));
      ASSERT_TRUE(ReadPnm(ppm, &peer));
    }
    if (f.minPsnr == 0) {
      EXPECT_TRUE(SameRgb(ours, peer));
    } else {
      EXPECT_GT(Psnr(ours, peer), f.minPsnr);
    }
  }
}

TEST(TiffRead, DamagedFilesFailCleanly) {
  TempDir dir;
  for (int format : {0, 10, 9}) {
    SCOPED_TRACE(format);
    const std::string tif = dir.path("a.tif");
    ASSERT_EQ(EncodeFile(MakeImage(300, 200, format == 0 ? 24 : 1), format, tif), 0);
    ExpectCutsFailCleanly(ReadBytes(tif));
  }
  // A header claiming a huge picture is refused before anything is allocated.
  std::vector<uint8_t> tif = ReadBytes(dir.path("a.tif"));
  std::vector<uint8_t> huge;
  imaging::ByteWriter w(&huge);
  w.u8('I'), w.u8('I'), w.u16le(42), w.u32le(8), w.u16le(3);
  w.u16le(256), w.u16le(4), w.u32le(1), w.u32le(0x7FFFFFFF);
  w.u16le(257), w.u16le(4), w.u32le(1), w.u32le(0x7FFFFFFF);
  w.u16le(259), w.u16le(3), w.u32le(1), w.u32le(1);
  w.u32le(0);
  EXPECT_LT(LoadBytes(huge), 0);
}

}  // namespace
