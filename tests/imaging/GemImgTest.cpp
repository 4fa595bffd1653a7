// GEM IMG reader against netpbm's pbmtogem / gemtopnm and a hand-made colour image.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

// netpbm 11 pbmtogem writes solid runs past the row end on wide busy pictures (gemtopnm refuses
// those), so the peer pictures stay small.
TEST(GemImgRead, PeerMonochrome) {
  TempDir dir;
  for (int width : {1, 13, 301}) {
    SCOPED_TRACE(width);
    const std::string pbm = dir.path("in.pbm"), img = dir.path("in.img"), ref = dir.path("ref.pnm");
    ASSERT_TRUE(WritePpm(dir.path("in.ppm"), ToRgb(MakeImage(width, 45, 24))));
    ASSERT_TRUE(Shell("convert " + dir.path("in.ppm") + " -threshold 40% pbm:" + pbm + " && (pbmtogem " + pbm +
                      " > " + img + ") && (gemtopnm " + img + " > " + ref + ")"));
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(img, &ours, &format, &bits));
    EXPECT_EQ(format, 28);
    EXPECT_EQ(bits, 1);
    ASSERT_TRUE(ReadPnm(ref, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
  }
}

// Two planes with an XIMG colour table (white, red, green, blue): a replicated scan line made of
// a bit string and a solid run, then a pattern run in each plane (no item crosses a plane row).
imaging::Bytes ColourImage() {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16be(1), w.u16be(23), w.u16be(2), w.u16be(2), w.u16be(85), w.u16be(85), w.u16be(16), w.u16be(3);
  w.u8('X'), w.u8('I'), w.u8('M'), w.u8('G'), w.u16be(0);
  const int colours[4][3] = {{1000, 1000, 1000}, {1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}};
  for (const auto& c : colours) w.u16be(uint16_t(c[0])), w.u16be(uint16_t(c[1])), w.u16be(uint16_t(c[2]));
  const uint8_t data[] = {0x00, 0x00, 0xFF, 0x02,  // the next scan line twice
                          0x80, 0x02, 0xAA, 0x55,  // plane 0: bit string
                          0x82,                    // plane 1: two set bytes
                          0x00, 0x01, 0xF0, 0x0F,   // line 2, plane 0: pattern F0 0F once
                          0x00, 0x01, 0xF0, 0x0F};  // plane 1
  w.bytes(data, sizeof data);
  return f;
}

TEST(GemImgRead, ColourPlanesAndEveryRunKind) {
  const imaging::Bytes f = ColourImage();
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 4);
  auto row = [&](int y) {
    std::vector<int> v;
    for (int x = 0; x < 16; ++x) v.push_back(imaging::PixelIndex(r->row(y), x, 4));
    return v;
  };
  EXPECT_EQ(row(0), (std::vector<int>{3, 2, 3, 2, 3, 2, 3, 2, 2, 3, 2, 3, 2, 3, 2, 3}));
  EXPECT_EQ(row(1), row(0));
  EXPECT_EQ(row(2), (std::vector<int>{3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3}));
  EXPECT_EQ(r->palette()[3], (imaging::Rgbq{255, 0, 0, 0}));  // blue
  imaging::CloseImage(h);

}

// Four planes without a colour table, pixel values 0 to 15 in one row: netpbm (which reads 1 and
// 4 planes) shows the same default colours.
TEST(GemImgRead, DefaultColoursOfFourPlanes) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16be(1), w.u16be(8), w.u16be(4), w.u16be(1), w.u16be(85), w.u16be(85), w.u16be(16), w.u16be(1);
  for (int p = 0; p < 4; ++p) {
    unsigned v = 0;
    for (int x = 0; x < 16; ++x)
      if ((x >> p) & 1) v |= 0x8000u >> x;
    w.u8(0x80), w.u8(2), w.u8(uint8_t(v >> 8)), w.u8(uint8_t(v));
  }
  TempDir dir;
  WriteBytes(dir.path("c.img"), f);
  ASSERT_TRUE(Shell("gemtopnm " + dir.path("c.img") + " > " + dir.path("c.pnm")));
  Rgb ours, peer;
  ASSERT_TRUE(DecodeFile(dir.path("c.img"), &ours));
  ASSERT_TRUE(ReadPnm(dir.path("c.pnm"), &peer));
  EXPECT_TRUE(SameRgb(ours, peer));
}

// A solid run longer than its row's rest (a damaged file) is cut at the row end, so the next
// line still starts in its place.
TEST(GemImgRead, OverlongRunStaysInItsRow) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16be(1), w.u16be(8), w.u16be(1), w.u16be(1), w.u16be(85), w.u16be(85), w.u16be(16), w.u16be(2);
  w.u8(0x85);                          // line 0: five set bytes where two fit
  w.u8(0x80), w.u8(2), w.u8(0x0F), w.u8(0xF0);  // line 1
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  EXPECT_EQ(r->row(0)[1], 0xFF);
  EXPECT_EQ(r->row(1)[0], 0x0F);
  EXPECT_EQ(r->row(1)[1], 0xF0);
  imaging::CloseImage(h);
}

TEST(GemImgRead, TruncatedAndHugeFilesFailCleanly) {
  const imaging::Bytes f = ColourImage();
  for (size_t cut : {size_t(8), size_t(20), size_t(46), size_t(50), f.size() - 2}) {
    SCOPED_TRACE(cut);
    const imaging::Handle h = imaging::LoadFromMemory(f.data(), cut);
    if (h > 0) imaging::CloseImage(h);  // the replicated lines are complete before the cut
    EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
  imaging::Bytes huge = f;
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 x 65535
  EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrNoMemory);
}

}  // namespace
