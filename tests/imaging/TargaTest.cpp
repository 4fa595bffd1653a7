// Targa against netpbm (tgatoppm, pamtotga) and ImageMagick, plus hand-made origins and 16 bits.
#include <gtest/gtest.h>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kTarga = 3, kTarga16 = 32;

TEST(TargaWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  for (int bits : {8, 24})
    for (int width : {1, 6, 130}) {  // 130: runs and raw packets longer than one packet
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      const imaging::Raster image = MakeImage(width, 17, bits, 5);
      EXPECT_TRUE(WeWritePeerReads(image, kTarga, kTarga, "tgatoppm {in} > {out}"));
      // ImageMagick hands bottom-up files over bottom row first unless asked to orient them.
      EXPECT_TRUE(WeWritePeerReads(image, kTarga, kTarga, "convert tga:{in} -auto-orient -depth 8 ppm:{out}"));
    }
  // The costliest packing: runs of two with a single pixel between them (a a b c c d ...).
  for (int bits : {8, 24}) {
    SCOPED_TRACE(std::to_string(bits) + " bits, pairs and singles");
    imaging::Raster pairs = MakeImage(301, 3, bits, 5);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 301; ++x) {
        const uint8_t v = uint8_t(2 * (x / 3) + (x % 3 == 2));
        if (bits == 8) pairs.row(y)[x] = v;
        else pairs.row(y)[3 * x] = pairs.row(y)[3 * x + 1] = pairs.row(y)[3 * x + 2] = v;
      }
    EXPECT_TRUE(WeWritePeerReads(pairs, kTarga, kTarga, "tgatoppm {in} > {out}"));
  }
  // Flat areas become runs: a one-colour picture is far smaller than its pixels.
  imaging::Raster flat;
  ASSERT_EQ(imaging::Raster::Create(300, 200, 24, &flat), 0);
  TempDir dir;
  ASSERT_EQ(EncodeFile(flat, kTarga, dir.path("flat.tga")), 0);
  EXPECT_LT(ReadBytes(dir.path("flat.tga")).size(), 300u * 200 * 3 / 20);
}

TEST(TargaRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* write;
    int format;
    int bits;
    int tolerance = 0;
  } flavours[] = {
      {"netpbm RLE true colour", "pamtotga -rgb {in} > {out}", kTarga, 24},
      {"netpbm uncompressed true colour", "pamtotga -rgb -norle {in} > {out}", kTarga, 24},
      {"netpbm RLE colour-mapped", "pnmquant 150 {in} | pamtotga -cmap > {out}", kTarga, 8},
      {"netpbm colour map of 16-bit entries", "pnmquant 150 {in} | pamtotga -cmap16 -norle > {out}", kTarga, 8,
       1},  // netpbm widens 5 bits by v * 255 / 31, we by repeating the top bits
      {"netpbm grey", "ppmtopgm {in} | pamtotga -mono -norle > {out}", kTarga, 8},
      {"netpbm RLE grey", "ppmtopgm {in} | pamtotga -mono > {out}", kTarga, 8},
      {"ImageMagick uncompressed", "convert {in} -compress None tga:{out}", kTarga, 24},
      {"ImageMagick 32 bits with alpha", "convert {in} -alpha set -channel A -fx 0.5 -compress RLE tga:{out}",
       kTarga, 24},
      {"ImageMagick top-left origin", "convert {in} -orient TopLeft tga:{out}", kTarga, 24},
  };
  const Rgb source = ToRgb(MakeImage(45, 31, 24, 3));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, "tgatoppm {in} > {out}", f.format, &bits, f.tolerance));
    EXPECT_EQ(bits, f.bits);
  }
}

// A 3 x 2 16-bit file stored top-down and right to left, one RLE packet running into the next line.
TEST(TargaRead, SixteenBitsAndOrigins) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u8(0), w.u8(0), w.u8(10), w.u16le(0), w.u16le(0), w.u8(0);
  w.u16le(0), w.u16le(0), w.u16le(3), w.u16le(2), w.u8(16), w.u8(0x30);
  const uint16_t red = 0x7C00, green = 0x03E0, blue = 0x001F | 0x8000;  // top bit: attribute, ignored
  w.u8(0x00), w.u16le(red);        // raw: 1 pixel
  w.u8(0x83), w.u16le(green);      // run of 4: end of line 0 and the start of line 1
  w.u8(0x00), w.u16le(blue);       // raw: 1 pixel
  TempDir dir;
  WriteBytes(dir.path("a.tga"), f);
  Rgb ours, peer;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(dir.path("a.tga"), &ours, &format, &bits));
  EXPECT_EQ(format, kTarga16);
  EXPECT_EQ(bits, 16);
  // File order (right to left, top first): row 0 = R G G shown as G G R; row 1 = G G B shown as B G G.
  const std::vector<uint8_t> want = {0, 255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0};
  EXPECT_EQ(ours.pixels, want);
  // netpbm ignores the right-to-left bit; ImageMagick honours both origin bits when orienting.
  ASSERT_TRUE(RunPeer("convert " + dir.path("a.tga") + " -auto-orient -depth 8 ppm:" + dir.path("p.ppm")));
  ASSERT_TRUE(ReadPnm(dir.path("p.ppm"), &peer));
  EXPECT_TRUE(SameRgb(ours, peer));
}

// Targa has no magic number: what other formats look like must not pass for it.
TEST(TargaRead, SnifferIsStrict) {
  const std::vector<std::vector<uint8_t>> others = {
      {'#', 'd', 'e', 'f', 'i', 'n', 'e', ' ', 'x', '_', 'w', 'i', 'd', 't', 'h', ' ', '8', '\n'},
      std::vector<uint8_t>(64, 0),                                          // all zero: no image type
      {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0, 1, 2, 3},  // 4 x 4 true colour, data missing
      {0, 2, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 9, 9, 9, 0},  // colour-map type 2
      {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 12, 0, 1, 2},       // 12 bits
  };
  for (const auto& bytes : others) {
    int format = -1;
    const imaging::Reader* r = imaging::IdentifyReader(bytes, &format);
    EXPECT_TRUE(r == nullptr || (format != kTarga && format != kTarga16)) << format;
  }
}

TEST(TargaRead, DamagedFilesFailCleanly) {
  TempDir dir;
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(EncodeFile(MakeImage(40, 30, bits), kTarga, dir.path("a.tga")), 0);
    ExpectCutsFailCleanly(ReadBytes(dir.path("a.tga")));
  }
  // A packet that runs past the end of the picture is cut at the last pixel.
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u8(0), w.u8(0), w.u8(11), w.u16le(0), w.u16le(0), w.u8(0);
  w.u16le(0), w.u16le(0), w.u16le(2), w.u16le(1), w.u8(8), w.u8(0);
  w.u8(0xFF), w.u8(200);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::RasterOf(h)->row(0)[1], 200);
  imaging::CloseImage(h);
}

}  // namespace
