// EPS files read through their previews: a metafile preview made by our own writer, and the
// TIFF preview ImageMagick writes (read by the registry's TIFF reader when there is one).
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

// A DOS EPS binary header followed by the PostScript and the previews.
imaging::Bytes Wrap(const std::string& ps, const imaging::Bytes& wmf, const imaging::Bytes& tiff) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  const uint32_t psAt = 30, wmfAt = psAt + uint32_t(ps.size()), tiffAt = wmfAt + uint32_t(wmf.size());
  w.u32le(0xC6D3D0C5), w.u32le(psAt), w.u32le(uint32_t(ps.size()));
  w.u32le(wmf.empty() ? 0 : wmfAt), w.u32le(uint32_t(wmf.size()));
  w.u32le(tiff.empty() ? 0 : tiffAt), w.u32le(uint32_t(tiff.size()));
  w.u16le(0xFFFF);
  w.bytes(ps.data(), ps.size());
  w.bytes(wmf.data(), wmf.size());
  w.bytes(tiff.data(), tiff.size());
  return f;
}

const char kPs[] = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 31 17\nshowpage\n";

TEST(EpsRead, MetafilePreview) {
  TempDir dir;
  const imaging::Raster image = MakeImage(31, 17, 8);
  ASSERT_EQ(EncodeFile(image, 6, dir.path("p.wmf")), 0);
  WriteBytes(dir.path("a.eps"), Wrap(kPs, ReadBytes(dir.path("p.wmf")), {}));
  Rgb ours;
  int format = -1;
  ASSERT_TRUE(DecodeFile(dir.path("a.eps"), &ours, &format));
  EXPECT_EQ(format, 14);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));

  const std::vector<uint8_t> whole = ReadBytes(dir.path("a.eps"));
  for (size_t cut : {size_t(10), size_t(29), size_t(40), size_t(100), whole.size() - 1}) {
    SCOPED_TRACE(cut);
    const imaging::Handle h = imaging::LoadFromMemory(whole.data(), cut);
    EXPECT_TRUE(h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
}

TEST(EpsRead, TiffPreviewFromImageMagick) {
  TempDir dir;
  const std::string ppm = dir.path("a.ppm"), eps = dir.path("a.eps");
  ASSERT_TRUE(WritePpm(ppm, ToRgb(MakeImage(40, 20, 24))));
  ASSERT_TRUE(Shell("convert " + ppm + " tiff:" + dir.path("a.tif")));
  const imaging::Bytes tiff = ReadBytes(dir.path("a.tif"));
  int id = -1;
  if (!imaging::IdentifyReader(imaging::ByteView(tiff.data(), tiff.size()), &id) || id == 14)
    GTEST_SKIP() << "no TIFF reader registered";
  WriteBytes(eps, Wrap(kPs, {}, tiff));
  Rgb ours, peer;
  int format = -1;
  ASSERT_TRUE(DecodeFile(eps, &ours, &format));
  EXPECT_EQ(format, 14);
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(ours, peer));
}

// An EPS with TIFF preview (EPT) written by another program takes the same road. Debian's ImageMagick
// refuses to write one: its system policy denies the PostScript coders, and a policy of our own through
// MAGICK_CONFIGURE_PATH cannot lift that (the system's rules are read after it and the last match wins).
// GraphicsMagick writes the same layout without such a policy.
TEST(EpsRead, TiffPreviewFromGraphicsMagick) {
  TempDir dir;
  const std::string ppm = dir.path("a.ppm"), eps = dir.path("b.eps");
  ASSERT_TRUE(WritePpm(ppm, ToRgb(MakeImage(40, 20, 24))));
  ASSERT_TRUE(Shell("gm convert " + ppm + " ept:" + eps));
  const std::vector<uint8_t> whole = ReadBytes(eps);
  ASSERT_GE(whole.size(), 30u);
  const uint32_t tiffAt = whole[20] | whole[21] << 8 | whole[22] << 16 | uint32_t(whole[23]) << 24;
  ASSERT_GT(tiffAt, 0u) << "no TIFF preview in the peer's file";
  int id = -1;
  if (!imaging::IdentifyReader(imaging::ByteView(whole.data() + tiffAt, whole.size() - tiffAt), &id) || id == 14)
    GTEST_SKIP() << "no TIFF reader registered";
  Rgb ours, peer;
  int format = -1;
  ASSERT_TRUE(DecodeFile(eps, &ours, &format));
  EXPECT_EQ(format, 14);
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(ours, peer));
}

// The TIFF slot goes to whichever registry reader knows its bytes; with a BMP there this road runs
// even while no TIFF reader is registered.
TEST(EpsRead, TiffSlotUsesTheRegistry) {
  TempDir dir;
  const imaging::Raster image = MakeImage(13, 9, 24);
  ASSERT_EQ(EncodeFile(image, 1, dir.path("p.bmp")), 0);
  const imaging::Bytes f = Wrap(kPs, {}, ReadBytes(dir.path("p.bmp")));
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  EXPECT_TRUE(SameRgb(ToRgb(*imaging::RasterOf(h)), ToRgb(image)));
  imaging::CloseImage(h);
  // An EPS inside the TIFF slot is not followed.
  const imaging::Bytes nested = Wrap(kPs, {}, f);
  EXPECT_EQ(imaging::LoadFromMemory(nested.data(), nested.size()), imaging::kErrFormat);
}

TEST(EpsRead, NoPreviewIsRefused) {
  const std::string text = kPs;
  EXPECT_EQ(imaging::LoadFromMemory(text.data(), text.size()), imaging::kErrFormat);
  const imaging::Bytes bare = Wrap(kPs, {}, {});
  EXPECT_EQ(imaging::LoadFromMemory(bare.data(), bare.size()), imaging::kErrFormat);
  // A preview pointer past the end of the file.
  imaging::Bytes past = Wrap(kPs, {1, 2, 3, 4}, {});
  past.resize(past.size() - 2);
  EXPECT_EQ(imaging::LoadFromMemory(past.data(), past.size()), imaging::kErrCorrupt);
  // A metafile preview with drawing records only is no picture either.
  const uint8_t vector[] = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
  const imaging::Bytes v = Wrap(kPs, imaging::Bytes(vector, vector + sizeof vector), {});
  EXPECT_EQ(imaging::LoadFromMemory(v.data(), v.size()), imaging::kErrFormat);
}

}  // namespace
