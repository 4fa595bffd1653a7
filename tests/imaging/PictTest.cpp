// PICT reader and writer against ImageMagick (reads and writes PICT) and netpbm's ppmtopict.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct WriteCase {
  int bits;
  int width;
};

class PictWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PictWrite, PeerAndSelfReadWhatWeWrite) {
  const WriteCase c = GetParam();
  TempDir dir;
  const imaging::Raster image = MakeImage(c.width, 19, c.bits);
  const std::string pct = dir.path("out.pct"), ppm = dir.path("peer.ppm");
  ASSERT_EQ(EncodeFile(image, 15, pct), 0);
  Rgb ours;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(pct, &ours, &format, &bits));
  EXPECT_EQ(format, 15);
  EXPECT_EQ(bits, c.bits);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(Shell("convert pict:" + pct + " -depth 8 ppm:" + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

// Widths on both sides of the 8-byte packing threshold and of the 250-byte count-width switch.
// ImageMagick decides packing of direct pixels by 3 x width instead of rowBytes, so it misreads
// standard files 2 and 63 to 66 pixels wide; those widths are left out of the peer check here.
INSTANTIATE_TEST_SUITE_P(Depths, PictWrite,
                         ::testing::Values(WriteCase{1, 1}, WriteCase{1, 70}, WriteCase{1, 2100}, WriteCase{4, 5},
                                           WriteCase{4, 33}, WriteCase{4, 600}, WriteCase{8, 3}, WriteCase{8, 249},
                                           WriteCase{8, 260}, WriteCase{24, 1}, WriteCase{24, 3}, WriteCase{24, 62},
                                           WriteCase{24, 67}, WriteCase{24, 300}));

// Row bytes are 14 bits: 24-bit rows wider than 4095 pixels cannot be stored, 8-bit ones can.
TEST(PictWriteLimits, WideRows) {
  TempDir dir;
  EXPECT_EQ(EncodeFile(MakeImage(4096, 2, 24), 15, dir.path("a.pct")), imaging::kErrDepth);
  ASSERT_EQ(EncodeFile(MakeImage(4095, 2, 24), 15, dir.path("b.pct")), 0);
  ASSERT_EQ(EncodeFile(MakeImage(6000, 2, 8), 15, dir.path("c.pct")), 0);
  Rgb ours;
  ASSERT_TRUE(DecodeFile(dir.path("c.pct"), &ours));
  EXPECT_TRUE(SameRgb(ours, ToRgb(MakeImage(6000, 2, 8))));
}

TEST(PictRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* command;  // %s in, %s out
  } flavours[] = {
      {"ImageMagick true colour", "convert %s -type TrueColor pict:%s"},
      {"ImageMagick palette", "convert %s -type Palette -colors 60 pict:%s"},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakeImage(301, 27, 24))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    const std::string pct = dir.path("peer.pct"), ppm = dir.path("peer.ppm");
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, f.command, src.c_str(), pct.c_str());
    ASSERT_TRUE(Shell(cmd));
    ASSERT_TRUE(Shell("convert pict:" + pct + " -depth 8 ppm:" + ppm));
    Rgb ours, peer;
    ASSERT_TRUE(DecodeFile(pct, &ours));
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
  }
  // netpbm's ppmtopict (a version -1 header ImageMagick refuses) is lossless for 256 colours or
  // fewer, so its input is the reference.
  const std::string few = dir.path("few.ppm"), pct = dir.path("netpbm.pct");
  ASSERT_TRUE(Shell("convert " + src + " -colors 200 -depth 8 ppm:" + few + " && (ppmtopict " + few + " > " + pct + ")"));
  Rgb ours, ref;
  ASSERT_TRUE(DecodeFile(pct, &ours));
  ASSERT_TRUE(ReadPnm(few, &ref));
  EXPECT_TRUE(SameRgb(ours, ref));
}

// A headerless version 2 picture whose bitmap follows opcodes of every length rule: a long
// comment, a short comment, a text with its count, a region-sized polygon, a 32-bit sized reserved
// opcode and a fixed-length one; the bitmap is a 16-bit DirectBitsRect with word runs.
TEST(PictRead, SkipsOpcodesAndReadsDirect16) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16be(0), w.u16be(0), w.u16be(0), w.u16be(2), w.u16be(10);  // size, frame 2 x 10
  w.u16be(0x0011), w.u16be(0x02FF);
  w.u16be(0x0C00), w.fill(0, 24);
  w.u16be(0x00A1), w.u16be(100), w.u16be(3), w.u8('a'), w.u8('b'), w.u8('c'), w.u8(0);  // long comment, padded
  w.u16be(0x00A0), w.u16be(7);                                                          // short comment
  w.u16be(0x0028), w.u32be(0), w.u8(2), w.u8('h'), w.u8('i'), w.u8(0);                  // long text, padded
  w.u16be(0x0070), w.u16be(10), w.fill(0, 8);                                           // polygon
  w.u16be(0x00D5), w.u32be(3), w.fill(9, 3), w.u8(0);                                   // reserved, 32-bit size
  w.u16be(0x0001), w.u16be(10), w.fill(0, 8);                                           // clip region
  w.u16be(0x001A), w.u16be(1), w.u16be(2), w.u16be(3);                                  // RGB colour
  w.u16be(0x009A), w.u32be(0xFF);
  w.u16be(0x8000 | 20), w.u16be(0), w.u16be(0), w.u16be(2), w.u16be(10);
  w.u16be(0), w.u16be(3), w.u32be(0), w.u32be(0), w.u32be(0), w.u16be(16), w.u16be(16), w.u16be(3), w.u16be(5);
  w.u32be(0), w.u32be(0), w.u32be(0);
  w.fill(0, 16), w.u16be(0);
  // Row 0: ten copies of red (0x7C00). Row 1: two literal words, then eight of blue.
  w.u8(3), w.u8(0xF7), w.u16be(0x7C00);
  w.u8(8), w.u8(0x01), w.u16be(0x03E0), w.u16be(0x001F), w.u8(0xF9), w.u16be(0x001F);
  w.u16be(0x00FF);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 16);
  ASSERT_EQ(r->width(), 10);
  const Rgb rgb = ToRgb(*r);
  EXPECT_EQ(rgb.pixels[0], 255);
  EXPECT_EQ(rgb.pixels[9 * 3], 255);
  EXPECT_EQ(rgb.pixels[10 * 3 + 1], 255);  // row 1, x 0: green
  EXPECT_EQ(rgb.pixels[11 * 3 + 2], 255);  // x 1: blue
  EXPECT_EQ(rgb.pixels[19 * 3 + 2], 255);
  imaging::CloseImage(h);

  // The same picture cut before its bitmap, and one with only drawing opcodes.
  imaging::Bytes cut(f.begin(), f.begin() + 60);
  EXPECT_EQ(imaging::LoadFromMemory(cut.data(), cut.size()), imaging::kErrCorrupt);
  imaging::Bytes vector(f.begin(), f.begin() + 40);
  imaging::ByteWriter(&vector).u16be(0x00FF);
  EXPECT_EQ(imaging::LoadFromMemory(vector.data(), vector.size()), imaging::kErrFormat);
}

// Version 1: one-byte opcodes, a clip region, then PackBitsRgn with a plain bitmap (0 white,
// 1 black) and its mask region; 8 row bytes, so rows are packed with byte counts.
TEST(PictRead, VersionOnePackBitsRgn) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16be(0), w.u16be(0), w.u16be(0), w.u16be(2), w.u16be(64);
  w.u8(0x11), w.u8(0x01);
  w.u8(0x01), w.u16be(10), w.fill(0, 8);  // clip
  w.u8(0x99), w.u16be(8), w.u16be(0), w.u16be(0), w.u16be(2), w.u16be(64);
  w.fill(0, 16), w.u16be(0);             // source, destination, mode
  w.u16be(10), w.fill(0, 8);             // mask region
  w.u8(2), w.u8(0xF9), w.u8(0xFF);       // row 0: eight black bytes
  w.u8(5), w.u8(0x01), w.u8(0x80), w.u8(0x01), w.u8(0xFB), w.u8(0xF0);  // row 1: 80 01, six F0
  w.u8(0xFF);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 1);
  const Rgb rgb = ToRgb(*r);
  EXPECT_EQ(rgb.pixels[63 * 3], 0);          // row 0 black
  EXPECT_EQ(rgb.pixels[64 * 3], 0);          // row 1, x 0 black
  EXPECT_EQ(rgb.pixels[65 * 3], 255);        // x 1 white
  EXPECT_EQ(rgb.pixels[(64 + 15) * 3], 0);   // x 15 black
  EXPECT_EQ(rgb.pixels[(64 + 16) * 3], 0);   // F0: four black, four white
  EXPECT_EQ(rgb.pixels[(64 + 20) * 3], 255);
  EXPECT_EQ(rgb.pixels[(64 + 63) * 3], 255);
  imaging::CloseImage(h);
}

// Two bits per pixel through a PixMap colour table; 2 row bytes (< 8), so rows are not packed.
TEST(PictRead, TwoBitPixMapUnpacked) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16be(0), w.u16be(0), w.u16be(0), w.u16be(1), w.u16be(5);
  w.u16be(0x0011), w.u16be(0x02FF), w.u16be(0x0C00), w.fill(0, 24);
  w.u16be(0x0090), w.u16be(0x8002), w.u16be(0), w.u16be(0), w.u16be(1), w.u16be(5);
  w.u16be(0), w.u16be(0), w.u32be(0), w.u32be(0), w.u32be(0), w.u16be(0), w.u16be(2), w.u16be(1), w.u16be(2);
  w.u32be(0), w.u32be(0), w.u32be(0);
  w.u32be(0), w.u16be(0), w.u16be(3);
  const uint16_t colours[4][3] = {{0, 0, 0}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
  for (uint16_t i = 0; i < 4; ++i) w.u16be(i), w.u16be(colours[i][0]), w.u16be(colours[i][1]), w.u16be(colours[i][2]);
  w.fill(0, 16), w.u16be(0);
  w.u8(0x1B), w.u8(0xC0);  // 00 01 10 11 | 11
  w.u16be(0x00FF);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 4);
  std::vector<int> idx;
  for (int x = 0; x < 5; ++x) idx.push_back(imaging::PixelIndex(r->row(0), x, 4));
  EXPECT_EQ(idx, (std::vector<int>{0, 1, 2, 3, 3}));
  EXPECT_EQ(r->palette()[3], (imaging::Rgbq{255, 0, 0, 0}));
  imaging::CloseImage(h);
}

TEST(PictRead, TruncatedFilesFailCleanly) {
  TempDir dir;
  for (int bits : {8, 24}) {
    const std::string pct = dir.path("a.pct");
    ASSERT_EQ(EncodeFile(MakeImage(300, 40, bits), 15, pct), 0);
    const std::vector<uint8_t> whole = ReadBytes(pct);
    for (size_t cut : {size_t(5), size_t(520), size_t(560), size_t(600), whole.size() / 2, whole.size() - 3}) {
      SCOPED_TRACE(cut);
      std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
      const imaging::Handle h = imaging::LoadFromMemory(part.data(), part.size());
      if (h > 0) imaging::CloseImage(h);  // a cut pixel stream keeps its first rows
      EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
    }
    // Bitmap bounds of 32767 x 32767: refused before anything that size is allocated.
    std::vector<uint8_t> huge = whole;
    const size_t bottom = bits == 24 ? 578 : 574;
    huge[bottom] = huge[bottom + 2] = 0x7F, huge[bottom + 1] = huge[bottom + 3] = 0xFF;
    EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrNoMemory);
  }
}

}  // namespace
