// WPG reader and writer against ImageMagick (which reads WPG but does not write it) and
// hand-made records.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct WriteCase {
  int bits;
  int width;
};

class WpgWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WpgWrite, PeerAndSelfReadWhatWeWrite) {
  const WriteCase c = GetParam();
  TempDir dir;
  imaging::Raster image = MakeImage(c.width, 21, c.bits);
  // Repeated rows exercise the row-repeat code; a long run of one byte the repeat code.
  for (int y = 5; y < 9; ++y) std::memcpy(image.row(y), image.row(4), image.stride());
  std::memset(image.row(12), 0x11, image.stride());
  const std::string wpg = dir.path("out.wpg"), ppm = dir.path("peer.ppm");
  ASSERT_EQ(EncodeFile(image, 5, wpg), 0);
  Rgb ours;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(wpg, &ours, &format, &bits));
  EXPECT_EQ(format, 5);
  EXPECT_EQ(bits, c.bits);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(Shell("convert wpg:" + wpg + " -depth 8 ppm:" + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

INSTANTIATE_TEST_SUITE_P(Depths, WpgWrite,
                         ::testing::Values(WriteCase{1, 1}, WriteCase{1, 9}, WriteCase{1, 1500}, WriteCase{4, 3},
                                           WriteCase{4, 400}, WriteCase{8, 2}, WriteCase{8, 131}, WriteCase{8, 700}));

// Hand-made records: a 2-bit type 2 bitmap after a skipped unknown record, with every run code
// (literal, repeat, 0xFF run, previous-row repeat) and runs that cross row ends; no colour map.
TEST(WpgRead, RunCodesAndType2Bitmap) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u8(0xFF), w.u8('W'), w.u8('P'), w.u8('C'), w.u32le(16), w.u8(1), w.u8(0x16), w.u8(1), w.u8(0), w.u32le(0);
  w.u8(0x0F), w.u8(6), w.u8(1), w.u8(0), w.u16le(100), w.u16le(100);
  w.u8(0x07), w.u8(3), w.u8(1), w.u8(2), w.u8(3);  // fill attributes: skipped
  const uint8_t rle[] = {0x02, 0x1B, 0xE4,  // literal: 00 01 10 11, 11 10 01 00 (row 0 of 8 pixels)
                         0x00, 0x01,        // row 1 = row 0
                         0x83, 0x55,        // three bytes 0x55: row 2 and half of row 3
                         0x80, 0x01,        // one 0xFF byte: the rest of row 3
                         0x80, 0x00};       // a 0xFF run of zero bytes: nothing
  w.u8(0x14), w.u8(uint8_t(20 + sizeof rle));
  w.u16le(0), w.u16le(0), w.u16le(0), w.u16le(0), w.u16le(0);
  w.u16le(8), w.u16le(4), w.u16le(2), w.u16le(75), w.u16le(75);
  w.bytes(rle, sizeof rle);
  w.u8(0x10), w.u8(0);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 4);
  auto row = [&](int y) {
    std::vector<int> v;
    for (int x = 0; x < 8; ++x) v.push_back(imaging::PixelIndex(r->row(y), x, 4));
    return v;
  };
  EXPECT_EQ(row(0), (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0}));
  EXPECT_EQ(row(1), row(0));
  EXPECT_EQ(row(2), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(row(3), (std::vector<int>{1, 1, 1, 1, 3, 3, 3, 3}));
  imaging::CloseImage(h);

  // Only drawing records: no bitmap to show.
  imaging::Bytes vec(f.begin(), f.begin() + 29);
  imaging::ByteWriter(&vec).u8(0x10), imaging::ByteWriter(&vec).u8(0);
  EXPECT_EQ(imaging::LoadFromMemory(vec.data(), vec.size()), imaging::kErrFormat);
}

TEST(WpgRead, TruncatedAndHugeFilesFailCleanly) {
  TempDir dir;
  const std::string wpg = dir.path("a.wpg");
  ASSERT_EQ(EncodeFile(MakeImage(300, 40, 8), 5, wpg), 0);
  const std::vector<uint8_t> whole = ReadBytes(wpg);
  for (size_t cut : {size_t(3), size_t(17), size_t(30), size_t(800), whole.size() / 2, whole.size() - 3}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    const imaging::Handle h = imaging::LoadFromMemory(part.data(), part.size());
    if (h > 0) imaging::CloseImage(h);
    EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
  // The bitmap record begins after the 16-byte header, the start record (8) and the colour
  // map (4 + 4 + 768); its width and height follow the type and the length (1, 3 or 5 bytes).
  std::vector<uint8_t> huge = whole;
  const size_t type = 16 + 8 + 4 + 4 + 768;
  ASSERT_EQ(huge[type], 0x0B);
  const size_t dims = type + 1 + (huge[type + 1] != 0xFF ? 1 : (huge[type + 3] & 0x80) ? 5 : 3);
  huge[dims] = huge[dims + 1] = huge[dims + 2] = huge[dims + 3] = 0xFF;
  EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrNoMemory);
}

}  // namespace
