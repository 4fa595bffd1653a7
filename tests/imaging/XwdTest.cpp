// X Window Dump against netpbm (xwdtopnm, pnmtoxwd) and ImageMagick, plus hand-made byte orders.
#include <gtest/gtest.h>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kXwd = 36;
// xwdtopnm gives 16-bit samples for colour maps; pamdepth brings them to 8 bits.
constexpr const char* kNetpbm = "xwdtopnm {in} | pamdepth 255 > {out}";
constexpr const char* kMagick = "convert xwd:{in} -depth 8 ppm:{out}";

TEST(XwdWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  TempDir dir;
  for (int bits : {1, 4, 8, 24})
    for (int width : {1, 7, 35}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      const imaging::Raster image = MakeImage(width, 13, bits, 4);
      EXPECT_TRUE(WeWritePeerReads(image, kXwd, kXwd, kNetpbm));
      EXPECT_TRUE(WeWritePeerReads(image, kXwd, kXwd, kMagick));
      // The program's own fall-back test: version 7 and Z-pixmap in a big-endian header.
      ASSERT_EQ(EncodeFile(image, kXwd, dir.path("a.xwd")), 0);
      const std::vector<uint8_t> bytes = ReadBytes(dir.path("a.xwd"));
      ASSERT_GT(bytes.size(), 128u);
      EXPECT_EQ(bytes[7], 7);
      EXPECT_EQ(bytes[11], 2);
    }
}

TEST(XwdRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* write;
    int bits;
    const char* read;  // the writer's own decoding
  } flavours[] = {
      {"netpbm true colour", "pnmtoxwd {in} > {out}", 24, kNetpbm},
      {"netpbm direct colour", "pnmtoxwd -directcolor {in} > {out}", 24, kNetpbm},
      {"netpbm pseudo-colour", "pnmquant 200 {in} | pnmtoxwd -pseudodepth 8 > {out}", 8, kNetpbm},
      {"netpbm grey", "ppmtopgm {in} | pnmtoxwd > {out}", 8, kNetpbm},
      {"netpbm 1 bit", "ppmtopgm {in} | pgmtopbm | pnmtoxwd > {out}", 1, kNetpbm},
      {"ImageMagick true colour", "convert {in} xwd:{out}", 24, kMagick},
      // ImageMagick truncates 16-bit map samples it reads; netpbm rounds them, as we do.
      {"ImageMagick palette", "convert {in} -colors 50 -type Palette xwd:{out}", 8, kNetpbm},
  };
  const Rgb source = ToRgb(MakeImage(45, 31, 24, 3));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, f.read, kXwd, &bits));
    EXPECT_EQ(bits, f.bits);
  }
}

// A header of 25 fields in the chosen byte order, a window name, colours, then pixels.
imaging::Bytes XwdFile(bool big, const uint32_t (&f)[25], const std::vector<uint8_t>& rest) {
  imaging::Bytes out;
  imaging::ByteWriter w(&out);
  for (uint32_t v : f) big ? w.u32be(v) : w.u32le(v);
  w.bytes(rest.data(), rest.size());
  return out;
}

TEST(XwdRead, ByteOrdersAndBitmaps) {
  // Little-endian header and pixels, 16-bit 5-6-5 true colour, 2 x 1: pure red, then pure blue.
  const uint32_t tc[25] = {100, 7, 2, 16, 2, 1, 0, 0, 32, 0, 32, 16, 4, 4, 0xF800, 0x07E0, 0x001F,
                           8,   0, 0, 2,  1, 0, 0, 0};
  const imaging::Bytes a = XwdFile(false, tc, {0x00, 0xF8, 0x1F, 0x00});
  const imaging::Handle ha = imaging::LoadFromMemory(a.data(), a.size());
  ASSERT_GT(ha, 0);
  const uint8_t* p = imaging::RasterOf(ha)->row(0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
  imaging::CloseImage(ha);

  // Little-endian 32-bit pixels: blue, green, red, pad in memory order.
  const uint32_t le32[25] = {100, 7, 2, 24, 1, 1, 0, 0, 32, 0, 32, 32, 4, 4, 0xFF0000, 0xFF00, 0xFF,
                             8,   0, 0, 1, 1, 0, 0, 0};
  const imaging::Bytes c = XwdFile(true, le32, {30, 20, 10, 0});
  const imaging::Handle hc = imaging::LoadFromMemory(c.data(), c.size());
  ASSERT_GT(hc, 0);
  const uint8_t* q = imaging::RasterOf(hc)->row(0);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 3), (std::vector<uint8_t>{30, 20, 10}));
  imaging::CloseImage(hc);

  // XY bitmap of depth 1, bits least significant first in 32-bit big-endian units, 10 x 1, no colours.
  const uint32_t xy[25] = {100, 7, 0, 1, 10, 1, 0, 1, 32, 0, 32, 1, 4, 0, 0, 0, 0, 1, 2, 0, 10, 1, 0, 0, 0};
  // Bits set at x = 0 and x = 9: unit 0x00000201, stored most significant byte first.
  const imaging::Bytes b = XwdFile(true, xy, {0x00, 0x00, 0x02, 0x01});
  const imaging::Handle hb = imaging::LoadFromMemory(b.data(), b.size());
  ASSERT_GT(hb, 0);
  const imaging::Raster* r = imaging::RasterOf(hb);
  ASSERT_EQ(r->bits(), 1);
  EXPECT_EQ(r->row(0)[0], 0x80);
  EXPECT_EQ(r->row(0)[1], 0x40);
  EXPECT_EQ(r->palette()[1].red, 0);  // without colours a set bit is black
  imaging::CloseImage(hb);
}

TEST(XwdRead, DamagedFilesFailCleanly) {
  TempDir dir;
  for (int bits : {1, 8, 24}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(EncodeFile(MakeImage(40, 30, bits), kXwd, dir.path("a.xwd")), 0);
    ExpectCutsFailCleanly(ReadBytes(dir.path("a.xwd")));
  }
  // Rows shorter than the width claims, and a colour count past the file.
  uint32_t f[25] = {100, 7, 2, 8, 100, 2, 0, 1, 8, 1, 8, 8, 10, 3, 0, 0, 0, 8, 256, 0, 100, 2, 0, 0, 0};
  const imaging::Bytes narrow = XwdFile(true, f, std::vector<uint8_t>(200));
  EXPECT_EQ(imaging::LoadFromMemory(narrow.data(), narrow.size()), imaging::kErrCorrupt);
  f[12] = 100, f[19] = 60000;
  const imaging::Bytes colours = XwdFile(true, f, std::vector<uint8_t>(200));
  EXPECT_EQ(imaging::LoadFromMemory(colours.data(), colours.size()), imaging::kErrCorrupt);
}

}  // namespace
