// MacPaint reader against netpbm's pbmtomacp / macptopbm and hand-made streams.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

TEST(MacPaintRead, PeerFilesPlainAndWithMacBinaryHeader) {
  TempDir dir;
  const std::string pbm = dir.path("in.pbm"), mac = dir.path("in.mac"), ref = dir.path("ref.pbm");
  ASSERT_TRUE(WritePpm(dir.path("in.ppm"), ToRgb(MakeImage(300, 200, 24))));
  ASSERT_TRUE(Shell("convert " + dir.path("in.ppm") + " -threshold 50% pbm:" + pbm + " && (pbmtomacp " + pbm + " > " +
                    mac + ") && (macptopbm " + mac + " > " + ref + ")"));
  Rgb ours, peer;
  int format = -1, bits = 0;
  ASSERT_TRUE(DecodeFile(mac, &ours, &format, &bits));
  EXPECT_EQ(format, 21);
  EXPECT_EQ(bits, 1);
  ASSERT_TRUE(ReadPnm(ref, &peer));
  EXPECT_TRUE(SameRgb(ours, peer));

  // The same file behind a 128-byte MacBinary header (name "a", type PNTG).
  std::vector<uint8_t> wrapped(128, 0);
  wrapped[1] = 1, wrapped[2] = 'a';
  std::memcpy(&wrapped[65], "PNTGMPNT", 8);
  const std::vector<uint8_t> body = ReadBytes(mac);
  wrapped.insert(wrapped.end(), body.begin(), body.end());
  const std::string bin = dir.path("bin.mac");
  WriteBytes(bin, wrapped);
  ASSERT_TRUE(DecodeFile(bin, &ours, &format));
  EXPECT_EQ(format, 21);
  EXPECT_TRUE(SameRgb(ours, peer));

  for (size_t cut : {size_t(100), size_t(530), size_t(600), body.size() / 2, body.size() - 1}) {
    SCOPED_TRACE(cut);
    const imaging::Handle h = imaging::LoadFromMemory(body.data(), cut);
    if (h > 0) imaging::CloseImage(h);  // the complete rows are kept
    EXPECT_TRUE(h > 0 || h == imaging::kErrFormat) << h;
  }
}

// Hand-made: a literal row, then one repeat that runs over the row end (careless writers do),
// then the data stops: the complete rows are kept and the rest is white.
TEST(MacPaintRead, RunAcrossRowsAndCutData) {
  std::vector<uint8_t> f(512, 0);
  for (int y = 0; y < 16; ++y) f.push_back(0xB9), f.push_back(0x00);  // 16 white rows for the sniffer
  f.push_back(71);
  for (int i = 0; i < 72; ++i) f.push_back(uint8_t(i));
  f.push_back(0x81), f.push_back(0xFF);  // 128 black bytes: row 17 and 56 bytes of row 18
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  EXPECT_EQ(r->row(16)[5], 5);
  EXPECT_EQ(r->row(17)[71], 0xFF);
  EXPECT_EQ(r->row(18)[0], 0);  // the cut row is not kept
  EXPECT_EQ(ToRgb(*r).pixels[0], 255);  // 0 is white
  imaging::CloseImage(h);

  // Data that does not pack row by row is not taken for MacPaint.
  std::vector<uint8_t> other(512, 0);
  other.insert(other.end(), 64, 0x80);
  EXPECT_EQ(imaging::LoadFromMemory(other.data(), other.size()), imaging::kErrFormat);
}

}  // namespace
