// Halo CUT reader on a hand-made file, cross-checked with ImageMagick's reader (which, without
// the companion palette, shows indices as grey levels too).
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

// Three lines of five pixels: a repeat run, literals then a repeat, literals only.
imaging::Bytes Fixture() {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16le(5), w.u16le(3), w.u16le(0);
  const std::vector<std::vector<uint8_t>> lines = {
      {0x85, 16, 0}, {0x03, 1, 2, 3, 0x82, 9, 0}, {0x05, 200, 150, 100, 50, 25, 0}};
  for (const auto& l : lines) w.u16le(uint16_t(l.size())), w.bytes(l.data(), l.size());
  return f;
}

TEST(HaloCutRead, RunsAsThePeerReadsThem) {
  const imaging::Bytes f = Fixture();
  TempDir dir;
  WriteBytes(dir.path("a.cut"), f);
  Rgb ours, peer;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(dir.path("a.cut"), &ours, &format, &bits));
  EXPECT_EQ(format, 31);
  EXPECT_EQ(bits, 8);
  ASSERT_TRUE(Shell("convert cut:" + dir.path("a.cut") + " -depth 8 ppm:" + dir.path("a.ppm")));
  ASSERT_TRUE(ReadPnm(dir.path("a.ppm"), &peer));
  EXPECT_TRUE(SameRgb(ours, peer));
  EXPECT_EQ(ours.pixels[(5 + 3) * 3], 9);
}

TEST(HaloCutRead, DamagedLinesAndWeakSniffer) {
  const imaging::Bytes f = Fixture();
  // Cut in the last line: the two complete lines are kept.
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size() - 3);
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::RasterOf(h)->row(1)[3], 9);
  EXPECT_EQ(imaging::RasterOf(h)->row(2)[0], 0);
  imaging::CloseImage(h);
  for (size_t cut : {size_t(3), size_t(7), size_t(10), size_t(12)}) {
    SCOPED_TRACE(cut);
    const imaging::Handle c = imaging::LoadFromMemory(f.data(), cut);
    if (c > 0) imaging::CloseImage(c);
    EXPECT_TRUE(c > 0 || c == imaging::kErrFormat) << c;
  }
  // A first line with more pixels than the width, or without its end code, is not a CUT file.
  imaging::Bytes wide = f;
  wide[8] = 0x86;
  EXPECT_EQ(imaging::LoadFromMemory(wide.data(), wide.size()), imaging::kErrFormat);
  imaging::Bytes open = f;
  open[10] = 0x81;
  EXPECT_EQ(imaging::LoadFromMemory(open.data(), open.size()), imaging::kErrFormat);
  // One well-formed line of 65535 pixels in a file that claims 65535 lines: refused by the pixel
  // limit before anything that size is allocated.
  imaging::Bytes huge;
  imaging::ByteWriter w(&huge);
  w.u16le(0xFFFF), w.u16le(0xFFFF), w.u16le(0);
  w.u16le(516 * 2 + 3);
  for (int i = 0; i < 516; ++i) w.u8(0xFF), w.u8(7);  // 516 runs of 127
  w.u8(0x83), w.u8(7), w.u8(0);
  EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrNoMemory);
}

}  // namespace
