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
  int readAs = -1;  // the id the file is read back as when not the one written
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
  EXPECT_EQ(format, c.readAs < 0 ? c.format : c.readAs);
  EXPECT_EQ(bits, c.bits);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(Shell("tifftopnm -quiet " + tif + " > " + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

INSTANTIATE_TEST_SUITE_P(
    FormatsAndDepths, TiffWrite,
    ::testing::Values(WriteCase{0, 1}, WriteCase{0, 4}, WriteCase{0, 8}, WriteCase{0, 24}, WriteCase{7, 1},
                      WriteCase{8, 1}, WriteCase{9, 1}, WriteCase{10, 1}, WriteCase{16, 1},
                      WriteCase{imaging::kFormatTiffDeflate, 1}, WriteCase{imaging::kFormatTiffDeflate, 4},
                      WriteCase{imaging::kFormatTiffDeflate, 8}, WriteCase{imaging::kFormatTiffDeflate, 24},
                      // A bilevel LZW file is the design's TIFF LZW.
                      WriteCase{imaging::kFormatTiffLzwColor, 1, 9}, WriteCase{imaging::kFormatTiffLzwColor, 4},
                      WriteCase{imaging::kFormatTiffLzwColor, 8}, WriteCase{imaging::kFormatTiffLzwColor, 24}));

// The compressed colour rows: libtiff's tools take them (every strip decoded, the same pixels as our
// uncompressed file, a predictor only for 24 bits), ImageMagick reads them, and we read what tiffcp
// makes with the same compressions.
TEST(TiffWrite, CompressedColourRowsAgreeWithLibtiffsTools) {
  TempDir dir;
  for (int format : {imaging::kFormatTiffDeflate, imaging::kFormatTiffLzwColor})
    for (int bits : {1, 4, 8, 24}) {
      SCOPED_TRACE(std::to_string(format) + ", " + std::to_string(bits) + " bits");
      const imaging::Raster image = bits == 24 ? MakePhoto(301, 97, 2) : MakeImage(301, 97, bits, 2);
      const std::string plain = dir.path("plain.tif"), packed = dir.path("packed.tif"), info = dir.path("info");
      ASSERT_EQ(EncodeFile(image, 0, plain), 0);
      ASSERT_EQ(EncodeFile(image, format, packed), 0);
      ASSERT_TRUE(Shell("tiffinfo -D " + packed + " > " + info + " 2>&1"));
      const std::vector<uint8_t> bytes = ReadBytes(info);
      const std::string text(bytes.begin(), bytes.end());
      EXPECT_EQ(text.find("rror"), std::string::npos) << text;
      EXPECT_NE(text.find(format == imaging::kFormatTiffDeflate ? "AdobeDeflate" : "LZW"), std::string::npos);
      EXPECT_EQ(text.find("Predictor: horizontal") != std::string::npos, bits == 24);
      // tiffcmp compares the pixels (and tells the compression apart, which is not a failure).
      EXPECT_TRUE(Shell("tiffcmp " + plain + " " + packed + " > /dev/null"));
      if (bits == 24) EXPECT_LT(ReadBytes(packed).size(), ReadBytes(plain).size());
      Rgb peer;
      ASSERT_TRUE(MagickDecode(packed, &peer));
      EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
      // With libtiff's horizontal predictor (":2", not for samples under 8 bits) and at a zip level (":p2").
      const std::vector<std::string> copies = bits >= 8 ? std::vector<std::string>{"zip:2", "lzw:2", "zip:p2"}
                                                        : std::vector<std::string>{"zip", "lzw", "zip:p2"};
      for (const std::string& how : copies) {
        SCOPED_TRACE(how);
        const std::string copy = dir.path("copy.tif");
        ASSERT_TRUE(Shell("tiffcp -c " + how + " " + plain + " " + copy));
        Rgb ours;
        int got = -1;
        ASSERT_TRUE(DecodeFile(copy, &ours, &got));
        EXPECT_EQ(got, how[0] == 'z' ? imaging::kFormatTiffDeflate : bits == 1 ? 9 : imaging::kFormatTiffLzwColor);
        EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
      }
    }
}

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
      {"grey 16 bits ZIP", "-colorspace gray -depth 16 -compress zip", imaging::kFormatTiffDeflate, 8, 45,
       "-colorspace gray"},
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
