// JPEG reader and writer against djpeg/cjpeg (libjpeg-turbo's tools) and ImageMagick.
#include <gtest/gtest.h>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct QualityReset {
  ~QualityReset() { imaging::SetJpegQuality(75); }
};

// Ours writes at the library's quality; djpeg reads it close to the original, ours reads it exactly
// as djpeg does, and a lower quality gives a smaller file.
TEST(JpegWrite, PeerAndSelfReadWhatWeWrite) {
  QualityReset reset;
  TempDir dir;
  const imaging::Raster photo = MakePhoto(203, 117);
  size_t sizes[2] = {0, 0};
  const int qualities[2] = {95, 30};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(qualities[i]);
    imaging::SetJpegQuality(qualities[i]);
    const std::string jpg = dir.path("out.jpg"), ppm = dir.path("peer.ppm");
    ASSERT_EQ(EncodeFile(photo, 13, jpg), 0);
    sizes[i] = ReadBytes(jpg).size();
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(jpg, &ours, &format, &bits));
    EXPECT_EQ(format, 13);
    EXPECT_EQ(bits, 24);
    ASSERT_TRUE(Shell("djpeg -ppm " + jpg + " > " + ppm));
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
    EXPECT_GT(Psnr(peer, ToRgb(photo)), qualities[i] > 90 ? 34.0 : 28.0);
  }
  EXPECT_LT(sizes[1], sizes[0] * 2 / 3);
  // Only 24 bits can be written.
  EXPECT_EQ(EncodeFile(MakeImage(8, 8, 8), 13, dir.path("x.jpg")), imaging::kErrDepth);
}

// Files the peers write, compared with the peer's own decoding.
TEST(JpegRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* command;  // {src}: source PPM, {out}: the JPEG
    int bits;
    double minPsnr;  // 0: exact against djpeg
  } flavours[] = {
      {"baseline", "cjpeg -quality 85 {src} > {out}", 24, 0},
      {"progressive", "cjpeg -progressive {src} > {out}", 24, 0},
      {"4:4:4 optimised", "cjpeg -sample 1x1 -optimize {src} > {out}", 24, 0},
      {"grey", "cjpeg -grayscale {src} > {out}", 8, 0},
      {"restart markers", "cjpeg -restart 2 {src} > {out}", 24, 0},
      {"CMYK (Adobe)", "convert {src} -colorspace cmyk -quality 95 {out}", 24, 30},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(99, 61))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    std::string cmd = f.command;
    const std::string jpg = dir.path("peer.jpg"), ppm = dir.path("peer.ppm");
    cmd.replace(cmd.find("{src}"), 5, src);
    cmd.replace(cmd.find("{out}"), 5, jpg);
    ASSERT_TRUE(Shell(cmd));
    Rgb ours, peer;
    int bits = 0;
    ASSERT_TRUE(DecodeFile(jpg, &ours, nullptr, &bits));
    EXPECT_EQ(bits, f.bits);
    if (f.minPsnr == 0) {
      ASSERT_TRUE(Shell("djpeg -pnm " + jpg + " > " + ppm));
      ASSERT_TRUE(ReadPnm(ppm, &peer));
      EXPECT_TRUE(SameRgb(ours, peer));
    } else {
      ASSERT_TRUE(MagickDecode(jpg, &peer, "-colorspace sRGB"));
      EXPECT_GT(Psnr(ours, peer), f.minPsnr);
    }
  }
}

// A decode to a target size comes back fitted to it, close to the full picture scaled down, whether
// DCT scaling does all of it (1/8) or only part.
TEST(JpegRead, TargetSizeDecodesSmall) {
  TempDir dir;
  const std::string src = dir.path("src.ppm"), jpg = dir.path("big.jpg");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(1600, 1200))));
  ASSERT_TRUE(Shell("cjpeg -quality 90 " + src + " > " + jpg));
  struct Target {
    int w, h, expectW, expectH;
  } targets[] = {{78, 58, 78, 58}, {78, 40, 53, 40}, {200, 150, 200, 150}, {640, 480, 640, 480}, {5000, 5000, 1600, 1200}};
  for (const Target& t : targets) {
    SCOPED_TRACE(std::to_string(t.w) + "x" + std::to_string(t.h));
    imaging::SetLoadTargetSize(t.w, t.h);
    Rgb ours;
    const bool ok = DecodeFile(jpg, &ours);
    imaging::SetLoadTargetSize(0, 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ours.width, t.expectW);
    EXPECT_EQ(ours.height, t.expectH);
    const std::string small = dir.path("small.ppm");
    ASSERT_TRUE(Shell("convert " + jpg + " -filter box -resize " + std::to_string(ours.width) + "x" +
                      std::to_string(ours.height) + "! -depth 8 ppm:" + small));
    Rgb peer;
    ASSERT_TRUE(ReadPnm(small, &peer));
    EXPECT_GT(Psnr(ours, peer), 30);
  }
}

TEST(JpegRead, DamagedFilesFailCleanly) {
  TempDir dir;
  const std::string jpg = dir.path("a.jpg");
  ASSERT_EQ(EncodeFile(MakePhoto(300, 200), 13, jpg), 0);
  const std::vector<uint8_t> whole = ReadBytes(jpg);
  // A cut inside the entropy-coded data still yields the picture (the missing part grey).
  EXPECT_GE(ExpectCutsFailCleanly(whole), 3);
  std::vector<uint8_t> garbled = whole;
  for (size_t i = 600; i < garbled.size() - 2; i += 7) garbled[i] = uint8_t(garbled[i] * 31 + 7);
  const int h = LoadBytes(garbled);
  if (h > 0) imaging::CloseImage(h);
  EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt) << h;
}

}  // namespace
