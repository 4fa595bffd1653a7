// Metafile reader and writer against ImageMagick (reading through libwmf) and hand-made records.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct WriteCase {
  int bits;
  int width;
};

class WmfWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WmfWrite, PeerAndSelfReadWhatWeWrite) {
  const WriteCase c = GetParam();
  TempDir dir;
  const imaging::Raster image = MakeImage(c.width, 17, c.bits);
  const std::string wmf = dir.path("out.wmf"), ppm = dir.path("peer.ppm");
  ASSERT_EQ(EncodeFile(image, 6, wmf), 0);
  Rgb ours;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(wmf, &ours, &format, &bits));
  EXPECT_EQ(format, 6);
  EXPECT_EQ(bits, c.bits);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  // The frame is in 1/96 inch, one unit per pixel: at 96 dpi libwmf draws it at its own size.
  ASSERT_TRUE(Shell("convert -density 96 wmf:" + wmf + " -depth 8 ppm:" + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

INSTANTIATE_TEST_SUITE_P(Depths, WmfWrite,
                         ::testing::Values(WriteCase{1, 1}, WriteCase{1, 45}, WriteCase{4, 7}, WriteCase{8, 30},
                                           WriteCase{24, 1}, WriteCase{24, 53}));

// A packed 24-bit DIB of one colour.
imaging::Bytes SolidDib(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  imaging::Raster img;
  EXPECT_EQ(imaging::Raster::Create(w, h, 24, &img), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.row(y)[3 * x] = b, img.row(y)[3 * x + 1] = g, img.row(y)[3 * x + 2] = r;
  return imaging::Bytes(img.dib(), img.dib() + img.dibSize());
}

struct Meta {
  imaging::Bytes f;
  imaging::ByteWriter w{&f};
  Meta() { w.u16le(1), w.u16le(9), w.u16le(0x0300), w.u32le(0), w.u16le(0), w.u32le(0), w.u16le(0); }
  void record(uint16_t fn, std::initializer_list<int> words, const imaging::Bytes& tail = {}) {
    w.u32le(uint32_t(3 + words.size() + tail.size() / 2)), w.u16le(fn);
    for (int v : words) w.u16le(uint16_t(v));
    w.bytes(tail.data(), tail.size());
  }
};

// Three DIB records of different sizes placed by their destination boxes on a 20 x 10 window:
// StretchDIBits red on the left half, SetDIBitsToDevice blue on the right half, and
// DibStretchBlt stretching a 2 x 1 green/white DIB over the bottom two rows.
TEST(WmfRead, PlacesEachDibByItsDestination) {
  Meta m;
  m.record(0x020B, {0, 0});
  m.record(0x020C, {10, 20});
  m.record(0x0F43, {0x0020, 0x00CC, 0, 10, 10, 0, 0, 10, 10, 0, 0}, SolidDib(10, 10, 255, 0, 0));
  m.record(0x0D33, {0, 10, 0, 0, 0, 10, 10, 0, 10}, SolidDib(10, 10, 0, 0, 255));
  imaging::Bytes two = SolidDib(2, 1, 0, 255, 0);
  two[40 + 3] = two[40 + 4] = two[40 + 5] = 255;  // second pixel white
  m.record(0x0B41, {0x0020, 0x00CC, 1, 2, 0, 0, 2, 20, 8, 0}, two);
  m.record(0x0000, {});
  const imaging::Handle h = imaging::LoadFromMemory(m.f.data(), m.f.size());
  ASSERT_GT(h, 0);
  const Rgb rgb = ToRgb(*imaging::RasterOf(h));
  ASSERT_EQ(rgb.width, 20);
  ASSERT_EQ(rgb.height, 10);
  auto px = [&](int x, int y) {
    const uint8_t* p = &rgb.pixels[(size_t(y) * 20 + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(px(9, 7), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(px(10, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(px(19, 7), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(px(0, 8), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(px(9, 9), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(px(10, 9), (std::vector<int>{255, 255, 255}));
  imaging::CloseImage(h);
}

// A StretchDIBits record whose DIB is run-length encoded (the BMP writer's RLE8 without its file
// header).
TEST(WmfRead, RunLengthDib) {
  TempDir dir;
  const imaging::Raster image = MakeImage(23, 11, 8);
  ASSERT_EQ(EncodeFile(image, 12, dir.path("a.bmp")), 0);
  const std::vector<uint8_t> bmp = ReadBytes(dir.path("a.bmp"));
  imaging::Bytes dib(bmp.begin() + 14, bmp.end());
  if (dib.size() & 1) dib.push_back(0);
  Meta m;
  m.record(0x0F43, {0x0020, 0x00CC, 0, 11, 23, 0, 0, 11, 23, 0, 0}, dib);
  m.record(0x0000, {});
  const imaging::Handle h = imaging::LoadFromMemory(m.f.data(), m.f.size());
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::RasterOf(h)->bits(), 8);
  EXPECT_TRUE(SameRgb(ToRgb(*imaging::RasterOf(h)), ToRgb(image)));
  imaging::CloseImage(h);
}

TEST(WmfRead, VectorOnlyAndDamagedFiles) {
  Meta m;
  m.record(0x020C, {10, 20});
  m.record(0x0418, {0, 0, 10, 10});  // an ellipse
  m.record(0x0000, {});
  EXPECT_EQ(imaging::LoadFromMemory(m.f.data(), m.f.size()), imaging::kErrFormat);

  TempDir dir;
  const std::string wmf = dir.path("a.wmf");
  ASSERT_EQ(EncodeFile(MakeImage(64, 20, 8), 6, wmf), 0);
  const std::vector<uint8_t> whole = ReadBytes(wmf);
  for (size_t cut : {size_t(10), size_t(30), size_t(60), size_t(100), whole.size() / 2, whole.size() - 7}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    const imaging::Handle h = imaging::LoadFromMemory(part.data(), part.size());
    EXPECT_TRUE(h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
  // A record claiming more words than the file holds.
  std::vector<uint8_t> bad = whole;
  const size_t dibRecord = 22 + 18 + 10 + 10;
  bad[dibRecord + 3] = 0x7F;
  EXPECT_EQ(imaging::LoadFromMemory(bad.data(), bad.size()), imaging::kErrCorrupt);
}

}  // namespace
