// Microsoft Paint reader on hand-made files (no peer tool reads or writes MSP).
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

imaging::Bytes Header(const char* key, int w, int h) {
  imaging::Bytes f(key, key + 4);
  imaging::ByteWriter x(&f);
  x.u16le(uint16_t(w)), x.u16le(uint16_t(h));
  x.fill(0, 32 - 8);
  return f;
}

TEST(MspRead, VersionOneRawRows) {
  imaging::Bytes f = Header("DanM", 10, 2);
  const uint8_t rows[] = {0x0F, 0xC0, 0xFF, 0x00};  // 2 bytes a row, top row first
  f.insert(f.end(), rows, rows + sizeof rows);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const Rgb rgb = ToRgb(*imaging::RasterOf(h));
  EXPECT_EQ(rgb.pixels[0], 0);          // 0 is black
  EXPECT_EQ(rgb.pixels[4 * 3], 255);    // 1 is white
  EXPECT_EQ(rgb.pixels[9 * 3], 255);
  EXPECT_EQ(rgb.pixels[10 * 3], 255);   // row 1
  EXPECT_EQ(rgb.pixels[18 * 3], 0);
  imaging::CloseImage(h);
  // A cut second row: the first is kept, the rest is white.
  const imaging::Handle c = imaging::LoadFromMemory(f.data(), f.size() - 1);
  ASSERT_GT(c, 0);
  EXPECT_EQ(imaging::LoadStatusOf(c), imaging::kPartial);
  EXPECT_EQ(imaging::RasterOf(c)->row(1)[0], 0xFF);
  imaging::CloseImage(c);
}

// Version 2: the row map gives each row's packed length; rows mix runs (0, count, value) and
// literals; a zero entry is a white row.
TEST(MspRead, VersionTwoRowMapAndRuns) {
  imaging::Bytes f = Header("LinS", 24, 3);
  imaging::ByteWriter w(&f);
  w.u16le(5), w.u16le(0), w.u16le(6);
  w.u8(0), w.u8(2), w.u8(0x00), w.u8(1), w.u8(0xAA);  // row 0: two black bytes, one literal
  w.u8(2), w.u8(0x0F), w.u8(0xF0), w.u8(0), w.u8(1), w.u8(0x55);  // row 2
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  EXPECT_EQ(std::vector<uint8_t>(r->row(0), r->row(0) + 3), (std::vector<uint8_t>{0x00, 0x00, 0xAA}));
  EXPECT_EQ(std::vector<uint8_t>(r->row(1), r->row(1) + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(r->row(2), r->row(2) + 3), (std::vector<uint8_t>{0x0F, 0xF0, 0x55}));
  imaging::CloseImage(h);

  for (size_t cut : {size_t(3), size_t(20), size_t(34), size_t(40)}) {
    SCOPED_TRACE(cut);
    const imaging::Handle c = imaging::LoadFromMemory(f.data(), cut);
    if (c > 0) imaging::CloseImage(c);
    EXPECT_TRUE(c > 0 || c == imaging::kErrCorrupt || c == imaging::kErrFormat) << c;
  }
  imaging::Bytes huge = Header("LinS", 0xFFFF, 0xFFFF);
  EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrNoMemory);
}

}  // namespace
