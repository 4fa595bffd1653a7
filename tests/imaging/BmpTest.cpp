// BMP reader and writers against ImageMagick and hand-made corners.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct WriteCase {
  int format;
  int bits;
  int width;
};

class BmpWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BmpWrite, PeerAndSelfReadWhatWeWrite) {
  const WriteCase c = GetParam();
  TempDir dir;
  const imaging::Raster image = MakeImage(c.width, 23, c.bits);
  const std::string bmp = dir.path("out.bmp"), ppm = dir.path("peer.ppm");
  ASSERT_EQ(EncodeFile(image, c.format, bmp), 0);
  Rgb ours;
  int format = -1;
  ASSERT_TRUE(DecodeFile(bmp, &ours, &format));
  EXPECT_EQ(format, c.format);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(Shell("convert " + bmp + " -depth 8 ppm:" + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpWrite,
                         ::testing::Values(WriteCase{1, 1, 1}, WriteCase{1, 1, 7}, WriteCase{1, 4, 3},
                                           WriteCase{1, 8, 10}, WriteCase{1, 24, 33}, WriteCase{12, 4, 37},
                                           WriteCase{12, 4, 1}, WriteCase{12, 8, 61}, WriteCase{12, 8, 2}));

TEST(BmpRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* options;
  } flavours[] = {
      {"uncompressed 24", "-type TrueColor bmp3:"},
      {"palette 8", "-type Palette -colors 200 bmp3:"},
      {"RLE8", "-type Palette -colors 100 -compress RLE bmp3:"},
      {"OS/2 core header", "-type Palette -colors 16 bmp2:"},
      {"bitfields 32", "-type TrueColorAlpha -alpha off -define bmp:format=bmp4 bmp:"},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakeImage(45, 31, 24))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    const std::string bmp = dir.path("peer.bmp"), ppm = dir.path("peer.ppm");
    ASSERT_TRUE(Shell(std::string("convert ") + src + " " + f.options + bmp));
    ASSERT_TRUE(Shell("convert " + bmp + " -depth 8 ppm:" + ppm));
    Rgb ours, peer;
    ASSERT_TRUE(DecodeFile(bmp, &ours));
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(ours, peer));
  }
}

// A hand-made 8-bit RLE file with delta and end-of-line escapes, and a top-down 24-bit file.
TEST(BmpRead, RleEscapesAndTopDown) {
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  const uint8_t rle[] = {3, 1,  0, 0,           // row 0: three of index 1, end of line
                         0, 2, 1, 1,           // delta: right 1, up 1
                         0, 3, 2, 3, 2, 0,     // absolute run of 3, padded
                         0, 1};                 // end of bitmap
  w.u8('B'), w.u8('M'), w.u32le(0), w.u32le(0), w.u32le(14 + 40 + 1024);
  w.u32le(40), w.u32le(4), w.u32le(3), w.u16le(1), w.u16le(8), w.u32le(1), w.u32le(sizeof rle);
  w.u32le(0), w.u32le(0), w.u32le(0), w.u32le(0);
  for (int i = 0; i < 256; ++i) w.u8(uint8_t(i)), w.u8(uint8_t(i)), w.u8(uint8_t(i)), w.u8(0);
  w.bytes(rle, sizeof rle);
  const imaging::Handle h = imaging::LoadFromMemory(f.data(), f.size());
  ASSERT_GT(h, 0);
  const imaging::Raster* r = imaging::RasterOf(h);
  ASSERT_EQ(r->bits(), 8);
  // Bottom row (y = 2 from the top): 1 1 1 0; the delta skips the middle row; top row: 0 2 3 2.
  EXPECT_EQ(std::vector<uint8_t>(r->row(2), r->row(2) + 4), (std::vector<uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(r->row(1), r->row(1) + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(r->row(0), r->row(0) + 4), (std::vector<uint8_t>{0, 2, 3, 2}));
  imaging::CloseImage(h);

  imaging::Bytes t;
  imaging::ByteWriter tw(&t);
  tw.u8('B'), tw.u8('M'), tw.u32le(0), tw.u32le(0), tw.u32le(54);
  tw.u32le(40), tw.u32le(1), tw.u32le(uint32_t(-2)), tw.u16le(1), tw.u16le(24), tw.u32le(0), tw.u32le(8);
  tw.u32le(0), tw.u32le(0), tw.u32le(0), tw.u32le(0);
  const uint8_t px[] = {10, 20, 30, 0, 40, 50, 60, 0};  // first stored row is the top one
  tw.bytes(px, sizeof px);
  const imaging::Handle th = imaging::LoadFromMemory(t.data(), t.size());
  ASSERT_GT(th, 0);
  EXPECT_EQ(imaging::RasterOf(th)->row(0)[0], 10);
  EXPECT_EQ(imaging::RasterOf(th)->row(1)[0], 40);
  imaging::CloseImage(th);
}

// A plain BMP whose every stored byte, row padding included, differs from its neighbours; `gap` bytes
// lie between the colour table and the pixels, and `cut` bytes are missing from the end.
std::vector<uint8_t> PlainBmp(int width, int height, int bits, bool topDown, uint32_t gap, size_t cut) {
  const size_t stride = size_t(width * bits + 31) / 32 * 4;
  const int colors = bits <= 8 ? 1 << bits : 0;
  const uint32_t offset = 14 + 40 + uint32_t(colors) * 4 + gap;
  imaging::Bytes f;
  imaging::ByteWriter w(&f);
  w.u8('B'), w.u8('M'), w.u32le(0), w.u32le(0), w.u32le(offset);
  w.u32le(40), w.u32le(uint32_t(width)), w.u32le(uint32_t(topDown ? -height : height)), w.u16le(1);
  w.u16le(uint16_t(bits)), w.u32le(0), w.u32le(0), w.u32le(0), w.u32le(0), w.u32le(0), w.u32le(0);
  for (int i = 0; i < colors; ++i) w.u8(uint8_t(i * 3)), w.u8(uint8_t(i * 5)), w.u8(uint8_t(i * 7)), w.u8(0);
  w.fill(0xEE, gap);
  for (size_t i = 0; i < stride * size_t(height); ++i) w.u8(uint8_t(i * 131 + i / 251 + 1));
  f.resize(f.size() - cut);
  return f;
}

// Plain rows are read from the file straight into the image; the result is the memory loader's, byte
// for byte, in every layout: bottom-up and top-down, a short last row, more rows than one gathered
// read takes, and the file read from an offset.
TEST(BmpRead, FileAndMemoryLoadsAgree) {
  struct Case {
    int width, height, bits;
    bool topDown;
    uint32_t gap;
    size_t cut;  // bytes missing from the last stored row (palette images may drop its padding)
  } cases[] = {
      {7, 5, 1, false, 0, 0},   {3, 9, 4, true, 6, 0},     {5, 4, 8, false, 0, 3},  {5, 4, 8, true, 2, 3},
      {1, 3, 24, true, 0, 0},   {33, 17, 24, false, 10, 0}, {9, 6, 16, true, 0, 0}, {3, 1500, 24, true, 0, 0},
      {2, 1300, 1, true, 0, 3}, {2000, 1500, 24, false, 0, 0},  // large enough for the huge-page block
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits << (c.topDown ? " top-down" : ""));
    const std::vector<uint8_t> bmp = PlainBmp(c.width, c.height, c.bits, c.topDown, c.gap, c.cut);
    const size_t stride = size_t(c.width * c.bits + 31) / 32 * 4;
    const size_t start = bmp.size() + c.cut - stride * size_t(c.height);
    // The image rows as they must come out: stored row by row, the missing tail zero.
    std::vector<uint8_t> want(stride * size_t(c.height), 0);
    for (int y = 0; y < c.height; ++y) {
      const size_t from = start + stride * size_t(c.topDown ? y : c.height - 1 - y);
      const size_t to = stride * size_t(c.height - 1 - y);
      for (size_t i = 0; i < stride && from + i < bmp.size(); ++i) want[to + i] = bmp[from + i];
    }
    std::vector<uint8_t> file(100 + bmp.size(), 0x5A);  // something before the picture, as in a container
    std::copy(bmp.begin(), bmp.end(), file.begin() + 100);
    WriteBytes(dir.path("in.bmp"), file);
    const int fd = ::open(dir.path("in.bmp").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A freed block of the image's size, full of ones, is likely to be the image's block: a byte the
    // reader leaves unwritten then shows instead of passing as the zero of fresh memory.
    const size_t dibSize = 40 + (c.bits <= 8 ? size_t(4) << c.bits : 0) + stride * size_t(c.height);
    void* dirty = std::malloc(dibSize);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xFF, dibSize);
    asm volatile("" : : "r"(dirty) : "memory");  // the fill must happen
    std::free(dirty);
    const imaging::Handle hf = imaging::LoadFromFile(fd, 100);
    ::close(fd);
    const imaging::Handle hm = imaging::LoadFromMemory(bmp.data(), bmp.size());
    ASSERT_GT(hf, 0);
    ASSERT_GT(hm, 0);
    const imaging::Raster* rf = imaging::RasterOf(hf);
    const imaging::Raster* rm = imaging::RasterOf(hm);
    EXPECT_EQ(std::vector<uint8_t>(rf->pixels(), rf->pixels() + rf->imageBytes()), want);
    ASSERT_EQ(rf->dibSize(), rm->dibSize());
    EXPECT_EQ(std::memcmp(rf->dib(), rm->dib(), rf->dibSize()), 0);
    if (c.bits <= 8) {
      EXPECT_EQ(rf->palette()[1], (imaging::Rgbq{3, 5, 7, 0}));
    }
    imaging::CloseImage(hf);
    imaging::CloseImage(hm);
  }
}

// A file too short for its rows fails from a descriptor as it does from memory.
TEST(BmpRead, ShortFileFailsFromDescriptor) {
  TempDir dir;
  struct Case {
    int bits;
    size_t cut;
  } cases[] = {{24, 1}, {8, 5}, {8, 40}};  // 8 bits: only the last row's padding (3 bytes) may be missing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::vector<uint8_t> bmp = PlainBmp(5, 8, c.bits, true, 0, c.cut);
    WriteBytes(dir.path("short.bmp"), bmp);
    const int fd = ::open(dir.path("short.bmp").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(imaging::LoadFromFile(fd, 0), imaging::kErrCorrupt);
    ::close(fd);
    EXPECT_EQ(imaging::LoadFromMemory(bmp.data(), bmp.size()), imaging::kErrCorrupt);
  }
}

TEST(BmpRead, DamagedFilesFailCleanly) {
  TempDir dir;
  const std::string bmp = dir.path("a.bmp");
  ASSERT_EQ(EncodeFile(MakeImage(40, 40, 8), 12, bmp), 0);
  const std::vector<uint8_t> whole = ReadBytes(bmp);
  for (size_t cut : {size_t(10), size_t(30), size_t(60), whole.size() / 2}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    const imaging::Handle h = imaging::LoadFromMemory(part.data(), part.size());
    if (h > 0) imaging::CloseImage(h);  // a cut RLE stream may decode its first rows
    EXPECT_TRUE(h > 0 || h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
  }
  std::vector<uint8_t> huge = whole;
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31 - 1
  EXPECT_LT(imaging::LoadFromMemory(huge.data(), huge.size()), 0);
}

}  // namespace
