// Photoshop reader against ImageMagick (writes and reads PSD) and hand-made bitmap/indexed files.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

TEST(PsdRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* options;
    int bits;
  } flavours[] = {
      {"grey RLE", "-depth 8 -type Grayscale", 8},
      {"grey raw", "-depth 8 -type Grayscale -compress None", 8},
      {"RGB RLE", "-depth 8 -type TrueColor", 24},
      {"RGB raw", "-depth 8 -type TrueColor -compress None", 24},
      {"RGB 16 bits", "-depth 16 -type TrueColor", 24},
      {"grey 16 bits", "-depth 16 -type Grayscale", 8},
      {"CMYK", "-depth 8 -colorspace CMYK", 24},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakeImage(211, 37, 24))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    const std::string psd = dir.path("peer.psd"), ppm = dir.path("peer.ppm");
    ASSERT_TRUE(Shell(std::string("convert ") + src + " " + f.options + " psd:" + psd));
    ASSERT_TRUE(Shell("convert " + psd + "[0] -alpha off -colorspace sRGB -depth 8 ppm:" + ppm));
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(psd, &ours, &format, &bits));
    EXPECT_EQ(format, 41);
    EXPECT_EQ(bits, f.bits);
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
  }
  // ImageMagick does not read back its own indexed files; its quantised picture is the reference,
  // within one level (it rounds the colour table it stores and the picture it prints apart).
  const std::string psd = dir.path("pal.psd"), ref = dir.path("pal.ppm");
  ASSERT_TRUE(Shell("convert " + src + " -colors 50 -type Palette psd:" + psd + " && convert " + src +
                    " -colors 50 -type Palette -depth 8 ppm:" + ref));
  Rgb ours, peer;
  int bits = 0;
  ASSERT_TRUE(DecodeFile(psd, &ours, nullptr, &bits));
  EXPECT_EQ(bits, 8);
  ASSERT_TRUE(ReadPnm(ref, &peer));
  ASSERT_EQ(ours.pixels.size(), peer.pixels.size());
  int worst = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) worst = std::max(worst, std::abs(ours.pixels[i] - peer.pixels[i]));
  EXPECT_LE(worst, 1);
}

// A file header with empty colour, resource and layer sections, then the image data.
imaging::Bytes Header(int channels, int w, int h, int depth, int mode, const imaging::Bytes& colours = {}) {
  imaging::Bytes f;
  imaging::ByteWriter x(&f);
  x.u8('8'), x.u8('B'), x.u8('P'), x.u8('S'), x.u16be(1), x.fill(0, 6), x.u16be(uint16_t(channels));
  x.u32be(uint32_t(h)), x.u32be(uint32_t(w)), x.u16be(uint16_t(depth)), x.u16be(uint16_t(mode));
  x.u32be(uint32_t(colours.size())), x.bytes(colours.data(), colours.size());
  x.u32be(0), x.u32be(0);
  return f;
}

// Bitmap mode (1 = black), raw; and indexed mode with RLE rows of different lengths.
TEST(PsdRead, BitmapAndIndexedModes) {
  imaging::Bytes b = Header(1, 10, 2, 1, 0);
  const uint8_t bits[] = {0, 0, 0xC0, 0x40, 0x80, 0x00};  // raw; rows of 2 bytes
  b.insert(b.end(), bits, bits + sizeof bits);
  const imaging::Handle hb = imaging::LoadFromMemory(b.data(), b.size());
  ASSERT_GT(hb, 0);
  const Rgb rb = ToRgb(*imaging::RasterOf(hb));
  EXPECT_EQ(rb.pixels[0], 0);          // (0,0) black
  EXPECT_EQ(rb.pixels[2 * 3], 255);    // (2,0) white
  EXPECT_EQ(rb.pixels[9 * 3], 0);      // (9,0) black
  EXPECT_EQ(rb.pixels[10 * 3], 0);     // (0,1) black
  EXPECT_EQ(rb.pixels[11 * 3], 255);   // (1,1) white
  imaging::CloseImage(hb);

  imaging::Bytes colours(768, 0);
  colours[7] = 200, colours[256 + 7] = 100, colours[512 + 7] = 50;  // colour 7
  imaging::Bytes p = Header(1, 5, 2, 8, 2, colours);
  imaging::ByteWriter w(&p);
  w.u16be(1), w.u16be(2), w.u16be(6);                          // RLE, row lengths
  w.u8(0xFC), w.u8(7);                                          // row 0: five of index 7
  w.u8(4), w.u8(1), w.u8(2), w.u8(3), w.u8(4), w.u8(7);         // row 1: literals
  const imaging::Handle hp = imaging::LoadFromMemory(p.data(), p.size());
  ASSERT_GT(hp, 0);
  const imaging::Raster* rp = imaging::RasterOf(hp);
  EXPECT_EQ(rp->row(0)[4], 7);
  EXPECT_EQ(rp->row(1)[4], 7);
  EXPECT_EQ(rp->palette()[7], (imaging::Rgbq{50, 100, 200, 0}));
  imaging::CloseImage(hp);

  imaging::Bytes lab = Header(3, 5, 2, 8, 9);  // Lab is not read
  EXPECT_EQ(imaging::LoadFromMemory(lab.data(), lab.size()), imaging::kErrColorDepth);
}

TEST(PsdRead, TruncatedAndHugeFilesFailCleanly) {
  TempDir dir;
  const std::string psd = dir.path("a.psd");
  ASSERT_TRUE(WritePpm(dir.path("a.ppm"), ToRgb(MakeImage(120, 60, 24))));
  ASSERT_TRUE(Shell("convert " + dir.path("a.ppm") + " -depth 8 psd:" + psd));
  const std::vector<uint8_t> whole = ReadBytes(psd);
  for (size_t cut : {size_t(5), size_t(26), size_t(40), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    const imaging::Handle h = imaging::LoadFromMemory(whole.data(), cut);
    if (h > 0) imaging::CloseImage(h);  // the rows complete in every channel are kept
    EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
  imaging::Bytes huge = Header(3, 0x7FFFFFFF, 0x7FFFFFFF, 8, 3);
  EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrCorrupt);
  imaging::Bytes big = Header(3, 30000, 30000, 8, 3);
  EXPECT_EQ(imaging::LoadFromMemory(big.data(), big.size()), imaging::kErrNoMemory);
}

}  // namespace
