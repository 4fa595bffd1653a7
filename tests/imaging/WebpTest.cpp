// WebP reader and writer against libwebp's own tools (cwebp, dwebp) and ImageMagick.
#include <gtest/gtest.h>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct QualityReset {
  ~QualityReset() { imaging::SetJpegQuality(75); }
};

// Lossy at the JPEG quality, lossless at 100: dwebp reads ours, ours reads it as dwebp does.
TEST(WebpWrite, PeerAndSelfReadWhatWeWrite) {
  QualityReset reset;
  TempDir dir;
  const imaging::Raster photo = MakePhoto(131, 77);
  for (int quality : {80, 100}) {
    SCOPED_TRACE(quality);
    imaging::SetJpegQuality(quality);
    const std::string webp = dir.path("out.webp"), ppm = dir.path("peer.ppm");
    ASSERT_EQ(EncodeFile(photo, imaging::kFormatWebp, webp), 0);
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(webp, &ours, &format, &bits));
    EXPECT_EQ(format, imaging::kFormatWebp);
    EXPECT_EQ(bits, 24);
    ASSERT_TRUE(Shell("dwebp -quiet " + webp + " -ppm -o " + ppm));
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
    if (quality == 100) {
      EXPECT_TRUE(SameRgb(peer, ToRgb(photo)));
    } else {
      EXPECT_GT(Psnr(peer, ToRgb(photo)), 30);
    }
  }
  EXPECT_EQ(EncodeFile(MakeImage(8, 8, 8), imaging::kFormatWebp, dir.path("x.webp")), imaging::kErrDepth);
}

// cwebp's files, lossy, lossless and with alpha; alpha is flattened onto white.
TEST(WebpRead, PeerFlavours) {
  TempDir dir;
  const std::string src = dir.path("src.ppm"), alpha = dir.path("alpha.png");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(64, 48))));
  ASSERT_TRUE(Shell("convert " + src + " -alpha set -channel A -fx 'i/w' +channel PNG32:" + alpha));
  struct Flavour {
    const char* what;
    std::string command;
    bool hasAlpha;
  } flavours[] = {
      {"lossy", "cwebp -quiet -q 70 " + src, false},
      {"lossless", "cwebp -quiet -lossless " + src, false},
      {"lossy with alpha", "cwebp -quiet -q 90 " + alpha, true},
      {"lossless with alpha", "cwebp -quiet -lossless -exact " + alpha, true},
  };
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    const std::string webp = dir.path("peer.webp"), ppm = dir.path("peer.ppm");
    ASSERT_TRUE(Shell(f.command + " -o " + webp));
    Rgb ours, peer;
    ASSERT_TRUE(DecodeFile(webp, &ours));
    if (!f.hasAlpha) {
      ASSERT_TRUE(Shell("dwebp -quiet " + webp + " -ppm -o " + ppm));
      ASSERT_TRUE(ReadPnm(ppm, &peer));
      EXPECT_TRUE(SameRgb(ours, peer));
    } else {
      ASSERT_TRUE(MagickDecode(webp, &peer, "-background white -alpha remove"));
      EXPECT_GT(Psnr(ours, peer), 45);
    }
  }
}

TEST(WebpRead, DamagedFilesFailCleanly) {
  TempDir dir;
  const std::string webp = dir.path("a.webp");
  ASSERT_EQ(EncodeFile(MakePhoto(300, 200), imaging::kFormatWebp, webp), 0);
  ExpectCutsFailCleanly(ReadBytes(webp));
}

}  // namespace
