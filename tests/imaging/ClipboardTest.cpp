// Windows clipboard files. No peer reads .clp, so the tests are round trips, hand-made files, and the
// DIB entry we write wrapped as a BMP for ImageMagick.
#include <gtest/gtest.h>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kClipboard = 27;

TEST(ClipboardWrite, RoundTripAndDibEntry) {
  TempDir dir;
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    const imaging::Raster image = MakeImage(29, 11, bits, 12);
    const std::string clp = dir.path("a.clp");
    ASSERT_EQ(EncodeFile(image, kClipboard, clp), 0);
    Rgb ours;
    int format = -1, got = 0;
    ASSERT_TRUE(DecodeFile(clp, &ours, &format, &got));
    EXPECT_EQ(format, kClipboard);
    EXPECT_EQ(got, bits);
    EXPECT_TRUE(SameRgb(ours, ToRgb(image)));

    // One entry: Windows 3.1 file id, format count 1, CF_DIB at the offset its directory gives.
    const std::vector<uint8_t> f = ReadBytes(clp);
    imaging::ByteReader in(f);
    EXPECT_EQ(in.u16le(), 0xC350);
    EXPECT_EQ(in.u16le(), 1);
    EXPECT_EQ(in.u16le(), 8);
    const uint32_t length = in.u32le(), offset = in.u32le();
    ASSERT_TRUE(in.ok());
    ASSERT_EQ(size_t(offset) + length, f.size());
    // The entry is a packed DIB: with a file header in front ImageMagick shows the same picture.
    imaging::Bytes bmp;
    imaging::ByteWriter w(&bmp);
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    w.u8('B'), w.u8('M'), w.u32le(14 + length), w.u32le(0), w.u32le(14 + 40 + colours * 4);
    w.bytes(f.data() + offset, length);
    WriteBytes(dir.path("entry.bmp"), bmp);
    ASSERT_TRUE(RunPeer("convert " + dir.path("entry.bmp") + " -depth 8 ppm:" + dir.path("entry.ppm")));
    Rgb peer;
    ASSERT_TRUE(ReadPnm(dir.path("entry.ppm"), &peer));
    EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
  }
}

// A clipboard file with a text entry before the DIB one, in either directory layout.
imaging::Bytes TwoEntries(bool nt, const imaging::Raster& image) {
  const std::string text = "hello";
  const size_t entry = nt ? 170 : 89;
  const size_t textAt = 4 + 2 * entry, dibAt = textAt + text.size() + 1;
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u16le(nt ? 0xC351 : 0xC350), w.u16le(2);
  auto dirEntry = [&](uint32_t format, size_t length, size_t offset) {
    nt ? w.u32le(format) : w.u16le(uint16_t(format));
    w.u32le(uint32_t(length)), w.u32le(uint32_t(offset));
    w.fill(0, nt ? 158 : 79);
  };
  dirEntry(1, text.size() + 1, textAt);  // CF_TEXT
  dirEntry(8, image.dibSize(), dibAt);   // CF_DIB
  w.bytes(text.c_str(), text.size() + 1);
  w.bytes(image.dib(), image.dibSize());
  return f;
}

TEST(ClipboardRead, DibAfterAnotherEntry) {
  const imaging::Raster image = MakeImage(13, 6, 8, 3);
  for (bool nt : {false, true}) {
    SCOPED_TRACE(nt ? "NT" : "Windows 3.1");
    const imaging::Bytes f = TwoEntries(nt, image);
    const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
    ASSERT_GT(h, 0);
    EXPECT_TRUE(SameRgb(ToRgb(*imaging::RasterOf(h)), ToRgb(image)));
    imaging::CloseImage(h);
  }
  // Only a text entry: a clipboard file, but no picture in it.
  imaging::Bytes f = TwoEntries(false, image);
  f[3] = 0, f[2] = 1;
  EXPECT_EQ(imaging::LoadFromMemory(f.data(), f.size()), imaging::kErrCorrupt);
}

TEST(ClipboardRead, DamagedFilesFailCleanly) {
  TempDir dir;
  ASSERT_EQ(EncodeFile(MakeImage(40, 30, 24), kClipboard, dir.path("a.clp")), 0);
  std::vector<uint8_t> whole = ReadBytes(dir.path("a.clp"));
  ExpectCutsFailCleanly(whole);
  // An entry whose length runs past the file.
  whole[6 + 3] = 0x7F;
  EXPECT_EQ(imaging::LoadFromMemory(whole.data(), whole.size()), imaging::kErrCorrupt);
}

}  // namespace
