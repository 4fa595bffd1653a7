// IFF ILBM reader against netpbm's ppmtoilbm / ilbmtoppm and a hand-made EHB file with a mask.
#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

TEST(IlbmRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* prepare;  // ImageMagick options for the source
    const char* options;  // ppmtoilbm options
    int bits;
  } flavours[] = {
      {"2 colours, 1 plane", "-colors 2", "", 1},
      {"20 colours, 5 planes", "-colors 20", "", 8},
      {"16 colours uncompressed", "-colors 16", "-nocompress", 4},
      {"24 planes", "", "-24force", 24},
      {"HAM6", "", "-hamforce", 24},
      {"HAM8", "", "-hamforce -hamplanes 8", 24},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakeImage(77, 31, 24))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    const std::string in = dir.path("in.ppm"), iff = dir.path("peer.iff"), ref = dir.path("ref.ppm");
    ASSERT_TRUE(Shell(std::string("convert ") + src + " " + f.prepare + " -depth 8 ppm:" + in + " && (ppmtoilbm " +
                      f.options + " " + in + " > " + iff + ") && (ilbmtoppm " + iff + " > " + ref + ")"));
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(iff, &ours, &format, &bits));
    EXPECT_EQ(format, 26);
    EXPECT_EQ(bits, f.bits);
    ASSERT_TRUE(ReadPnm(ref, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
  }
}

imaging::Bytes Chunk(const char* id, const imaging::Bytes& body) {
  imaging::Bytes c(id, id + 4);
  imaging::ByteWriter w(&c);
  w.u32be(uint32_t(body.size()));
  w.bytes(body.data(), body.size());
  if (body.size() & 1) w.u8(0);
  return c;
}

// Six planes with the extra half-brite flag and a mask plane after each row's planes; the BODY
// is ByteRun1 with one run spanning two planes. Pixel 0 uses index 33 (half of colour 1).
TEST(IlbmRead, HalfBriteWithMaskPlane) {
  imaging::Bytes bmhd;
  imaging::ByteWriter h(&bmhd);
  h.u16be(16), h.u16be(1), h.u32be(0), h.u8(6), h.u8(1), h.u8(1), h.u8(0), h.u16be(0), h.u8(10), h.u8(11);
  h.u16be(16), h.u16be(1);
  imaging::Bytes cmap(96, 0);
  cmap[3] = 200, cmap[4] = 100, cmap[5] = 50;  // colour 1
  imaging::Bytes camg = {0, 0, 0, 0x80};
  // Planes 0 and 5 have pixel 0 set (index 1 | 32 = 33); planes 1-4 empty; the mask is all set.
  imaging::Bytes body = {
      1,    0x80, 0x00,  // plane 0: literal 2 bytes
      0xF9, 0x00,        // planes 1 to 4: 8 zero bytes in one run
      1,    0x80, 0x00,  // plane 5
      0xFF, 0xFF,        // mask: 2 bytes of 0xFF
  };
  imaging::Bytes form = {'I', 'L', 'B', 'M'};
  for (const imaging::Bytes& c : {Chunk("BMHD", bmhd), Chunk("CMAP", cmap), Chunk("CAMG", camg), Chunk("BODY", body)})
    form.insert(form.end(), c.begin(), c.end());
  imaging::Bytes f = Chunk("FORM", form);
  const imaging::Handle hd = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(hd, 0);
  const Rgb rgb = ToRgb(*imaging::RasterOf(hd));
  EXPECT_EQ(rgb.pixels[0], 100);
  EXPECT_EQ(rgb.pixels[1], 50);
  EXPECT_EQ(rgb.pixels[2], 25);
  EXPECT_EQ(rgb.pixels[3], 0);  // pixel 1: index 0, black
  imaging::CloseImage(hd);

  // Cut inside the header, and inside the body's one row.
  for (size_t cut : {size_t(20), size_t(40), f.size() - 3}) {
    SCOPED_TRACE(cut);
    const imaging::Handle c = imaging::LoadFromMemory(f.data(), cut);
    EXPECT_EQ(c, imaging::kErrCorrupt);
  }
}

TEST(IlbmRead, TruncatedAndHugeFilesFailCleanly) {
  TempDir dir;
  const std::string iff = dir.path("a.iff");
  ASSERT_TRUE(WritePpm(dir.path("a.ppm"), ToRgb(MakeImage(120, 60, 24))));
  ASSERT_TRUE(Shell("convert " + dir.path("a.ppm") + " -colors 64 ppm:- | (ppmtoilbm > " + iff + ")"));
  const std::vector<uint8_t> whole = ReadBytes(iff);
  for (size_t cut : {size_t(5), size_t(30), size_t(60), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    const imaging::Handle h = imaging::LoadFromMemory(whole.data(), cut);
    if (h > 0) imaging::CloseImage(h);  // a cut body keeps its complete rows
    EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
  std::vector<uint8_t> huge = whole;
  huge[20] = huge[21] = huge[22] = huge[23] = 0xFF;  // BMHD width and height 65535
  EXPECT_EQ(imaging::LoadFromMemory(huge.data(), huge.size()), imaging::kErrNoMemory);
}

}  // namespace
