// CALS type 1 reader and writer against ImageMagick, which reads and writes CALS.
#include <gtest/gtest.h>

#include <string>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

std::string Record(const std::vector<uint8_t>& file, int i) {
  return std::string(file.begin() + i * 128, file.begin() + (i + 1) * 128);
}

// Ours writes (both colour orders of a 1-bit picture); ImageMagick and ours read it back exactly.
TEST(CalsWrite, PeerAndSelfReadWhatWeWrite) {
  TempDir dir;
  for (int width : {1, 37, 640}) {
    for (bool whiteFirst : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (whiteFirst ? " white first" : " black first"));
      imaging::Raster image = MakeImage(width, 29, 1);
      if (whiteFirst) image.setColor(0, 255, 255, 255), image.setColor(1, 0, 0, 0);
      const std::string cal = dir.path("out.cal");
      ASSERT_EQ(EncodeFile(image, 18, cal), 0);
      Rgb ours, peer;
      int format = -1, bits = 0;
      ASSERT_TRUE(DecodeFile(cal, &ours, &format, &bits));
      EXPECT_EQ(format, 18);
      EXPECT_EQ(bits, 1);
      EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
      ASSERT_TRUE(MagickDecode(cal, &peer));
      EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
    }
  }
}

// The header is 16 records of 128 bytes with the size and orientation a reader expects.
TEST(CalsWrite, HeaderRecords) {
  TempDir dir;
  const std::string cal = dir.path("out.cal");
  ASSERT_EQ(EncodeFile(MakeImage(37, 23, 1), 18, cal), 0);
  const std::vector<uint8_t> file = ReadBytes(cal);
  ASSERT_GT(file.size(), 2048u);
  EXPECT_EQ(Record(file, 0).substr(0, 15), "srcdocid: NONE ");
  EXPECT_EQ(Record(file, 6).substr(0, 9), "rtype: 1 ");
  EXPECT_EQ(Record(file, 7).substr(0, 17), "rorient: 000,270 ");
  EXPECT_EQ(Record(file, 8).substr(0, 23), "rpelcnt: 000037,000023 ");
  EXPECT_EQ(Record(file, 15), std::string(128, ' '));
}

TEST(CalsRead, PeerFileAndDamage) {
  TempDir dir;
  const std::string src = dir.path("src.ppm"), cal = dir.path("peer.cal");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(203, 97))));
  ASSERT_TRUE(Shell("convert " + src + " -monochrome cals:" + cal));
  Rgb ours, peer;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(cal, &ours, &format, &bits));
  EXPECT_EQ(format, 18);
  EXPECT_EQ(bits, 1);
  ASSERT_TRUE(MagickDecode(cal, &peer));
  EXPECT_TRUE(SameRgb(ours, peer));

  std::vector<uint8_t> whole = ReadBytes(cal);
  ExpectCutsFailCleanly(whole);
  // Only type 1 rasters hold a single G4 strip; a bad size record is corrupt.
  std::vector<uint8_t> type2 = whole;
  const std::string rtype = "rtype: 2";
  for (int i = 0; i < 16; ++i)
    if (Record(whole, i).rfind("rtype:", 0) == 0) std::copy(rtype.begin(), rtype.end(), type2.begin() + i * 128);
  EXPECT_EQ(LoadBytes(type2), imaging::kErrFormat);
  std::vector<uint8_t> badSize = whole;
  for (int i = 0; i < 16; ++i)
    if (Record(whole, i).rfind("rpelcnt:", 0) == 0) badSize[size_t(i) * 128 + 9] = 'x';
  EXPECT_EQ(LoadBytes(badSize), imaging::kErrCorrupt);
}

}  // namespace
