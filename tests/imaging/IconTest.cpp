// Windows icons against netpbm (winicontopam, ppmtowinicon) and ImageMagick.
#include <gtest/gtest.h>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kIcon = 25;
// winicontoppm fails on every file here ("read error"); winicontopam reads them, the first entry.
constexpr const char* kNetpbm = "winicontopam {in} | pamtopnm > {out}";

TEST(IconWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  struct Size {
    int width, height;
  } sizes[] = {{32, 32}, {16, 16}, {1, 1}, {48, 20}, {256, 256}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    const imaging::Raster image = MakeImage(s.width, s.height, 4, 11);
    EXPECT_TRUE(WeWritePeerReads(image, kIcon, kIcon, kNetpbm));
    EXPECT_TRUE(WeWritePeerReads(image, kIcon, kIcon, "convert 'ico:{in}[0]' -alpha off -depth 8 ppm:{out}"));
  }
  // Past 256 the directory cannot hold the size.
  TempDir dir;
  EXPECT_EQ(EncodeFile(MakeImage(257, 4, 4), kIcon, dir.path("big.ico")), imaging::kErrFormat);
}

TEST(IconRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* write;
    const char* read;
    int bits;
  } flavours[] = {
      {"netpbm 16 colours", "pnmquant 16 {in} | ppmtowinicon > {out}", kNetpbm, 4},
      {"netpbm 256 colours", "pnmquant 200 {in} | ppmtowinicon > {out}", kNetpbm, 8},
      {"netpbm 2 colours", "pnmquant 2 {in} | ppmtowinicon > {out}", kNetpbm, 1},
      // Three sizes in 32 bits: the largest is read, its alpha dropped.
      {"ImageMagick sizes", "convert {in} -define icon:auto-resize=48,32,16 ico:{out}",
       "convert 'ico:{in}[0]' -alpha off -depth 8 ppm:{out}", 24},
  };
  const Rgb source = ToRgb(MakeImage(32, 32, 24, 3));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, f.read, kIcon, &bits));
    EXPECT_EQ(bits, f.bits);
  }
}

// Whether a PNG reader is registered (it comes with the PNG codec).
bool HavePngReader() {
  TempDir dir;
  if (!RunPeer("convert -size 2x2 xc:red png:" + dir.path("a.png"))) return false;
  const std::vector<uint8_t> png = ReadBytes(dir.path("a.png"));
  int format = -1;
  return imaging::IdentifyReader(png, &format) != nullptr && format == imaging::kFormatPng;
}

// ImageMagick stores a 256 x 256 entry as PNG and the 32 x 32 one as a DIB. With a PNG reader the
// PNG entry is read; without one the DIB entry stands in.
TEST(IconRead, PngEntry) {
  const bool png = HavePngReader();
  TempDir dir;
  const std::string src = dir.path("src.ppm"), ico = dir.path("a.ico"), pnm = dir.path("p.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakeImage(256, 256, 24, 2))));
  ASSERT_TRUE(RunPeer("convert " + src + " -define icon:auto-resize=256,32 ico:" + ico));
  ASSERT_TRUE(RunPeer("convert 'ico:" + ico + (png ? "[0]" : "[1]") + "' -alpha off -depth 8 ppm:" + pnm));
  Rgb ours, peer;
  ASSERT_TRUE(DecodeFile(ico, &ours));
  ASSERT_TRUE(ReadPnm(pnm, &peer));
  EXPECT_EQ(ours.width, png ? 256 : 32);
  int width = 0, height = 0;
  EXPECT_EQ(imaging::SizeOfPath(ico.c_str(), &width, &height), kIcon);
  EXPECT_EQ(width, ours.width);
  EXPECT_TRUE(SameRgb(ours, peer));
  if (!png) GTEST_SKIP() << "no PNG reader registered: only the stand-in entry was checked";
}

TEST(IconRead, DamagedFilesFailCleanly) {
  TempDir dir;
  ASSERT_EQ(EncodeFile(MakeImage(32, 32, 4), kIcon, dir.path("a.ico")), 0);
  const std::vector<uint8_t> whole = ReadBytes(dir.path("a.ico"));
  ExpectCutsFailCleanly(whole);
  // An entry pointing past the end, and one whose DIB claims more pixels than it holds.
  std::vector<uint8_t> far = whole;
  far[18] = 0xFF, far[19] = 0xFF, far[20] = 0xFF;
  EXPECT_LT(imaging::LoadFromMemory(far.data(), far.size()), 0);
  std::vector<uint8_t> tall = whole;
  tall[22 + 8] = 0x00, tall[22 + 9] = 0x04;  // DIB height 1024: 512 rows
  EXPECT_EQ(imaging::LoadFromMemory(tall.data(), tall.size()), imaging::kErrCorrupt);
}

}  // namespace
