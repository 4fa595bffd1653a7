// GIF reader and writer against netpbm (giftopnm, ppmtogif) and ImageMagick, and a hand-made frame.
#include <gtest/gtest.h>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

class GifWrite : public ::testing::TestWithParam<int> {};

// Ours writes, giftopnm and ours read back, pixels exact.
TEST_P(GifWrite, PeerAndSelfReadWhatWeWrite) {
  const int bits = GetParam();
  TempDir dir;
  for (int width : {1, 37, 300}) {
    SCOPED_TRACE(width);
    const imaging::Raster image = MakeImage(width, 23, bits);
    const std::string gif = dir.path("out.gif"), ppm = dir.path("peer.ppm");
    ASSERT_EQ(EncodeFile(image, 4, gif), 0);
    Rgb ours;
    int format = -1, readBits = 0;
    ASSERT_TRUE(DecodeFile(gif, &ours, &format, &readBits));
    EXPECT_EQ(format, 4);
    EXPECT_EQ(readBits, bits);
    EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
    ASSERT_TRUE(Shell("giftopnm " + gif + " > " + ppm));
    Rgb peer;
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, GifWrite, ::testing::Values(4, 8));

// Files the peers write, compared with giftopnm's decoding.
TEST(GifRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* command;  // %s: source PPM, then target
    int bits;
  } flavours[] = {
      {"ppmtogif 256 colours", "pnmquant 256 {src} | ppmtogif > {out}", 8},
      {"ppmtogif interlaced", "pnmquant 200 {src} | ppmtogif -interlace > {out}", 8},
      {"ImageMagick 16 colours", "convert {src} -colors 16 {out}", 4},
      {"ImageMagick interlaced", "convert {src} -colors 100 -interlace GIF {out}", 8},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(61, 43))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    std::string cmd = f.command;
    const std::string gif = dir.path("peer.gif"), ppm = dir.path("peer.ppm");
    cmd.replace(cmd.find("{src}"), 5, src);
    cmd.replace(cmd.find("{out}"), 5, gif);
    ASSERT_TRUE(Shell("((" + cmd + ") 2>/dev/null)"));
    Rgb ours, peer;
    int bits = 0;
    ASSERT_TRUE(DecodeFile(gif, &ours, nullptr, &bits));
    EXPECT_EQ(bits, f.bits);
    ASSERT_TRUE(Shell("giftopnm " + gif + " 2>/dev/null > " + ppm));
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
  }
}

// LZW codes for a few pixels without compression: a clear code before every pair keeps the code
// width at min + 1 bits.
std::vector<uint8_t> PlainLzw(const std::vector<uint8_t>& pixels, int minCode) {
  const int clear = 1 << minCode, width = minCode + 1;
  std::vector<int> codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 2 == 0) codes.push_back(clear);
    codes.push_back(pixels[i]);
  }
  codes.push_back(clear + 1);
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int n = 0;
  for (int c : codes) {
    acc |= uint32_t(c) << n;
    n += width;
    while (n >= 8) bytes.push_back(uint8_t(acc)), acc >>= 8, n -= 8;
  }
  if (n > 0) bytes.push_back(uint8_t(acc));
  return bytes;
}

// An 8 x 6 screen with background index 1 and a 3 x 2 frame at (2, 1) that has its own colour table
// and transparent index 3: the frame's pixels take its table, the rest of the screen and the
// transparent pixel the background colour.
TEST(GifRead, SmallFrameWithLocalTableOnItsScreen) {
  std::vector<uint8_t> f;
  imaging::ByteWriter w(&f);
  w.bytes("GIF89a", 6);
  w.u16le(8), w.u16le(6), w.u8(0x80 | 0x01), w.u8(1), w.u8(0);  // global table of 4
  const uint8_t global[] = {0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0};
  w.bytes(global, sizeof global);
  const uint8_t control[] = {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0};
  w.bytes(control, sizeof control);
  w.u8(','), w.u16le(2), w.u16le(1), w.u16le(3), w.u16le(2), w.u8(0x80 | 0x01);  // local table of 4
  const uint8_t local[] = {200, 0, 0, 0, 200, 0, 0, 0, 200, 90, 90, 90};
  w.bytes(local, sizeof local);
  const std::vector<uint8_t> lzw = PlainLzw({0, 1, 2, 3, 2, 1}, 2);
  w.u8(2), w.u8(uint8_t(lzw.size())), w.bytes(lzw.data(), lzw.size()), w.u8(0), w.u8(';');

  const int h = LoadBytes(f);
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->width(), 8);
  ASSERT_EQ(r->height(), 6);
  const Rgb rgb = ToRgb(*r);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb.pixels[(size_t(y) * 8 + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(2, 1), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(at(4, 1), (std::vector<int>{0, 0, 200}));
  EXPECT_EQ(at(2, 2), (std::vector<int>{0, 200, 0}));  // transparent
  EXPECT_EQ(at(4, 2), (std::vector<int>{0, 200, 0}));
  // Background index 1 of the table in use.
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 200, 0}));
  EXPECT_EQ(at(7, 5), (std::vector<int>{0, 200, 0}));
  imaging::CloseImage(h);
}

TEST(GifRead, DamagedFilesFailCleanly) {
  TempDir dir;
  const std::string gif = dir.path("a.gif");
  ASSERT_EQ(EncodeFile(MakeImage(300, 200, 8), 4, gif), 0);
  const std::vector<uint8_t> whole = ReadBytes(gif);
  // Cuts inside the pixel data keep the lines that arrived.
  EXPECT_GE(ExpectCutsFailCleanly(whole), 3);
  // A screen too large for the pixel limit is refused.
  std::vector<uint8_t> huge = whole;
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  EXPECT_EQ(LoadBytes(huge), imaging::kErrNoMemory);
}

}  // namespace
