// Files that declare more picture than they hold: refused before the picture is allocated when even
// the most compressed form of the size cannot fit, kept with a partial status when the data ends early.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "LibCodecs.h"
#include "Peer.h"

using namespace testpeer;

namespace {

void Put16be(std::vector<uint8_t>& b, size_t at, unsigned v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }
void Put32be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The first SOF marker of a JPEG, made to declare width × height.
void DeclareJpegSize(std::vector<uint8_t>& jpg, unsigned width, unsigned height) {
  for (size_t i = 2; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC1 || jpg[i + 1] == 0xC2)) {
      Put16be(jpg, i + 5, height);
      Put16be(jpg, i + 7, width);
      return;
    }
  ADD_FAILURE() << "no SOF marker";
}

// A little-endian TIFF's ImageWidth made a LONG of `width`.
void DeclareTiffWidth(std::vector<uint8_t>& tif, uint32_t width) {
  ASSERT_EQ(tif[0], 'I');
  auto u16 = [&](size_t at) { return unsigned(tif[at] | tif[at + 1] << 8); };
  const size_t ifd = tif[4] | tif[5] << 8 | tif[6] << 16 | size_t(tif[7]) << 24;
  for (unsigned i = 0, n = u16(ifd); i < n; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    if (u16(e) != 256) continue;
    tif[e + 2] = 4, tif[e + 3] = 0;  // LONG
    for (int k = 0; k < 4; ++k) tif[e + 8 + size_t(k)] = uint8_t(width >> (8 * k));
    return;
  }
  ADD_FAILURE() << "no ImageWidth";
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// A 1 KB RLE8 BMP of 16384 × 16384: a hundred end-of-line codes and the end of the bitmap.
std::vector<uint8_t> TinyRleBmp() {
  std::vector<uint8_t> b(14 + 40 + 8);
  auto p32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  p32(10, 62), p32(14, 40), p32(18, 16384), p32(22, 16384);
  b[26] = 1, b[28] = 8;
  p32(30, 1), p32(46, 2);
  b[58] = b[59] = b[60] = 255;
  for (int i = 0; i < 480; ++i) b.push_back(0), b.push_back(0);
  b.push_back(0), b.push_back(1);
  p32(2, uint32_t(b.size()));
  p32(34, uint32_t(b.size() - 62));
  return b;
}

// A Sun raster header of width × height at `depth` and `type`, followed by `pixels` bytes.
std::vector<uint8_t> TinySun(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, size_t pixels) {
  std::vector<uint8_t> b(32 + pixels, 0x11);
  Put32be(b, 0, 0x59a66a95), Put32be(b, 4, width), Put32be(b, 8, height), Put32be(b, 12, depth);
  Put32be(b, 16, 0), Put32be(b, 20, type), Put32be(b, 24, 0), Put32be(b, 28, 0);
  return b;
}

TEST(Truncation, TinyFilesDeclaringHugePicturesAreRefusedFast) {
  TempDir dir;
  const std::string ppm = dir.path("small.ppm"), jpg = dir.path("small.jpg"), tif = dir.path("small.tif");
  Rgb small = ToRgb(MakePhoto(16, 16));
  ASSERT_TRUE(WritePpm(ppm, small));
  ASSERT_TRUE(Shell("cjpeg -quality 50 " + ppm + " > " + jpg));
  ASSERT_TRUE(Shell("convert -size 64x16 xc:red -compress jpeg " + tif));
  std::vector<uint8_t> hugeJpeg = ReadBytes(jpg);
  DeclareJpegSize(hugeJpeg, 16000, 16000);
  std::vector<uint8_t> wideTiff = ReadBytes(tif);
  DeclareTiffWidth(wideTiff, 16777216);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"JPEG declaring 16000 x 16000", hugeJpeg},
      {"XPM declaring 16384 x 16384",
       Text("/* XPM */\nstatic char *x[] = {\n\"16384 16384 1 1\",\n\"a c #ff0000\",\n\"aaaa\"};\n")},
      {"raw Sun raster declaring 36 x 3,700,000", TinySun(36, 3700000, 24, 1, 110)},
      {"byte-encoded Sun raster declaring 16384 x 16384", TinySun(16384, 16384, 8, 2, 110)},
      {"RLE8 BMP declaring 16384 x 16384", TinyRleBmp()},
      {"JPEG-in-TIFF declaring a width of 16,777,216", wideTiff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(c.bytes.size(), 1100u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LoadBytes(c.bytes), imaging::kErrCorrupt);
    // Refused from the header, not after filling a picture: a generous ceiling that a 200 MB fill misses.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  }
}

TEST(Truncation, FlatJpegsOfEveryCodingLoadWhole) {
  // A flat picture is the most compressed a JPEG gets: none may fall under the bound.
  TempDir dir;
  Rgb flat;
  flat.width = 2048, flat.height = 1536;
  flat.pixels.assign(size_t(flat.width) * flat.height * 3, 0x80);
  const std::string ppm = dir.path("flat.ppm");
  ASSERT_TRUE(WritePpm(ppm, flat));
  std::vector<std::string> files;
  for (const char* options : {"-quality 1", "-quality 100", "-optimize -quality 1", "-progressive -quality 1",
                              "-progressive -optimize -quality 1", "-grayscale -optimize -quality 1",
                              "-sample 1x1 -optimize -quality 1", "-arithmetic -quality 1"}) {
    files.push_back(dir.path("cjpeg" + std::to_string(files.size()) + ".jpg"));
    ASSERT_TRUE(Shell(std::string("cjpeg ") + options + " " + ppm + " > " + files.back())) << options;
  }
  imaging::Raster ours;
  ASSERT_EQ(imaging::Raster::Create(flat.width, flat.height, 24, &ours), imaging::kOk);
  std::memset(ours.pixels(), 0x80, ours.imageBytes());
  for (int quality : {0, 1, 100}) {
    imaging::SetJpegQuality(quality);
    files.push_back(dir.path("ours" + std::to_string(quality) + ".jpg"));
    ASSERT_EQ(EncodeFile(ours, 13, files.back()), imaging::kOk);
  }
  imaging::SetJpegQuality(75);
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const std::vector<uint8_t> bytes = ReadBytes(f);
    const int h = LoadBytes(bytes);
    ASSERT_GT(h, 0);
    EXPECT_EQ(imaging::LoadStatusOf(h), imaging::kOk);
    EXPECT_EQ(imaging::RasterOf(h)->width(), flat.width);
    imaging::CloseImage(h);
  }
}

// Rows of a handle's picture, as RGB: the first ones, or the last ones for a file stored bottom-up.
Rgb SomeRows(int h, int rows, bool bottom) {
  Rgb all = ToRgb(*imaging::RasterOf(h));
  const size_t bytes = size_t(all.width) * size_t(rows) * 3;
  if (bottom) all.pixels.erase(all.pixels.begin(), all.pixels.end() - std::ptrdiff_t(bytes));
  all.height = rows;
  all.pixels.resize(bytes);
  return all;
}

TEST(Truncation, CutFilesShowTheirRowsAndSaySo) {
  TempDir dir;
  struct Case {
    const char* what;
    imaging::Raster image;
    int format;
    int keptRows;   // rows the cut file must still show as the whole one does
    bool bottomUp;  // the file stores its bottom row first
  } cases[] = {
      {"JPEG photograph", MakePhoto(256, 256), 13, 16, false},
      {"RLE8 BMP", MakeImage(64, 64, 8), 12, 8, true},
      {"RLE4 BMP", MakeImage(64, 64, 4), 12, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.path("whole");
    ASSERT_EQ(EncodeFile(c.image, c.format, file), imaging::kOk);
    const std::vector<uint8_t> whole = ReadBytes(file);
    const int full = LoadBytes(whole);
    ASSERT_GT(full, 0);
    EXPECT_EQ(imaging::LoadStatusOf(full), imaging::kOk);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 6 / 10));
    const int part = LoadBytes(cut);
    ASSERT_GT(part, 0);
    EXPECT_EQ(imaging::LoadStatusOf(part), imaging::kPartial);
    EXPECT_TRUE(SameRgb(SomeRows(part, c.keptRows, c.bottomUp), SomeRows(full, c.keptRows, c.bottomUp)));
    // A later load into the same slot starts clean.
    imaging::CloseImage(part);
    const int again = LoadBytes(whole);
    EXPECT_EQ(imaging::LoadStatusOf(again), imaging::kOk);
    imaging::CloseImage(again);
    imaging::CloseImage(full);
  }
}

TEST(Truncation, ByteEncodedSunRasterCutKeepsItsRowsAndSaysSo) {
  if (!Have("pnmtorast")) GTEST_SKIP() << "no netpbm";
  TempDir dir;
  const std::string ppm = dir.path("p.ppm"), ras = dir.path("p.ras");
  ASSERT_TRUE(WritePpm(ppm, ToRgb(MakePhoto(64, 64))));
  ASSERT_TRUE(Shell("pnmquant 200 " + ppm + " | pnmtorast -rle > " + ras));
  const std::vector<uint8_t> whole = ReadBytes(ras);
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  const int h = LoadBytes(cut);
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::LoadStatusOf(h), imaging::kPartial);
  imaging::CloseImage(h);
}

TEST(Truncation, EverySeedLoadsWholeAndItsCutsEndCleanly) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TESSARAN_TEST_DATA "/corpus")) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    const std::vector<uint8_t> whole = ReadBytes(entry.path().string());
    const int h = LoadBytes(whole);
    ASSERT_GT(h, 0);
    EXPECT_EQ(imaging::LoadStatusOf(h), imaging::kOk);
    imaging::CloseImage(h);
    for (int k = 1; k <= 10; ++k) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * size_t(k) / 11));
      const auto start = std::chrono::steady_clock::now();
      const int c = LoadBytes(cut);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      if (c > 0) {
        const int status = imaging::LoadStatusOf(c);
        EXPECT_TRUE(status == imaging::kOk || status == imaging::kPartial) << status;
        imaging::CloseImage(c);
      } else {
        EXPECT_TRUE(c == imaging::kErrCorrupt || c == imaging::kErrFormat || c == imaging::kErrColorDepth) << c;
      }
    }
  }
  EXPECT_GE(files, 50);
}

TEST(Webp, AnimatedFileGivesItsFirstFrame) {
  if (!Have("img2webp")) GTEST_SKIP() << "no img2webp";
  TempDir dir;
  const std::string a = dir.path("a.png"), b = dir.path("b.png"), anim = dir.path("anim.webp");
  ASSERT_TRUE(Shell("convert -size 40x30 xc:'#ff0000' " + a + " && convert -size 40x30 xc:'#0000ff' " + b));
  ASSERT_TRUE(Shell("img2webp -lossless " + a + " " + b + " -o " + anim));
  Rgb got;
  ASSERT_TRUE(DecodeFile(anim, &got));
  ASSERT_EQ(got.width, 40);
  ASSERT_EQ(got.height, 30);
  for (size_t i = 0; i < got.pixels.size(); i += 3) {
    ASSERT_EQ(got.pixels[i], 255) << i;
    ASSERT_EQ(got.pixels[i + 2], 0) << i;
  }
}

}  // namespace

// The bytes of row y of a picture (indices for palette pictures: a cut 8-bit PCX loses its colour
// table at the file's end, not its rows).
std::vector<uint8_t> PixelRow(const imaging::Raster& p, int y) {
  const uint8_t* at = p.row(y);
  return {at, at + (size_t(p.width()) * size_t(p.bits()) + 7) / 8};
}

// How many rows from the top (or, when more, from the bottom) a cut picture shares with the whole one,
// and whether the rows past them (all but `slack` next to the kept ones, where a row may be half
// decoded) are all one empty row.
struct Kept {
  int rows = 0;
  bool restEmpty = true;
};
Kept KeptRows(const imaging::Raster& cut, const imaging::Raster& whole, int slack) {
  const int h = whole.height();
  Kept k;
  if (cut.width() != whole.width() || cut.height() != h || cut.bits() != whole.bits()) return {0, false};
  int top = 0, bottom = 0;
  while (top < h && PixelRow(cut, top) == PixelRow(whole, top)) ++top;
  while (bottom < h && PixelRow(cut, h - 1 - bottom) == PixelRow(whole, h - 1 - bottom)) ++bottom;
  const bool fromTop = top >= bottom;
  k.rows = fromTop ? top : bottom;
  std::vector<uint8_t> empty;
  for (int i = k.rows + slack; i < h; ++i) {
    const std::vector<uint8_t> row = PixelRow(cut, fromTop ? i : h - 1 - i);
    if (empty.empty()) empty = row;
    k.restEmpty = k.restEmpty && row == empty;
  }
  return k;
}

// Every reader whose data can end mid-picture, cut at a few places: the load is refused, or it keeps
// the rows the file held (as the whole file's) with the rest empty, and says it is partial.
TEST(Truncation, EveryReaderCutGivesAnErrorOrItsHeldRows) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string make;  // a shell command writing the whole file to $OUT from $PPM, or empty
    const imaging::Raster* image;
    int format;  // our writer's id when `make` is empty
    bool partialExpected;  // run-coded data: some cut must keep rows
    // Rows in proportion to the file: false for channels one after another (a cut keeps the rows of
    // the last channel) and for a large header.
    bool proportional = true;
  };
  const imaging::Raster photo = MakePhoto(96, 80), noise8 = MakeImage(96, 80, 8), noise1 = MakeImage(96, 80, 1);
  std::vector<Case> cases = {
      {"PNG", "", &photo, imaging::kFormatPng, true},
      {"GIF", "", &noise8, 4, true},
      {"PCX 24 bits", "", &photo, 2, true},
      {"PCX 8 bits", "", &noise8, 2, true},
      {"Targa RLE", "", &photo, 3, true},
      {"PICT 24 bits", "", &photo, 15, true},
      {"PICT 8 bits", "", &noise8, 15, true},
      {"WPG", "", &noise8, 5, true},
      {"RLE8 BMP", "", &noise8, 12, true},
      {"Sun Raster", "", &photo, 37, false},
      {"X Window Dump", "", &photo, 36, false},
      {"XBM", "", &noise1, 20, true},
      {"XPM", "", &noise8, 35, true},
      {"CALS", "", &noise1, 18, true, false},
      {"Photoshop RLE", "convert $PPM -compress RLE psd:$OUT", &photo, 0, true, false},
      {"IFF ILBM", "ppmtoilbm -compress $PPM > $OUT 2>/dev/null", &photo, 0, true},
      {"MacPaint", "convert $PPM -resize 576x720! -monochrome pbm:- | pbmtomacp > $OUT", &photo, 0, true},
      {"GEM IMG", "convert $PPM -monochrome pbm:- | pbmtogem > $OUT", &photo, 0, true},
  };
  const std::string ppm = dir.path("in.ppm"), file = dir.path("whole");
  ASSERT_TRUE(WritePpm(ppm, ToRgb(photo)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.make.empty()) {
      ASSERT_EQ(EncodeFile(*c.image, c.format, file), imaging::kOk);
    } else {
      const std::string tool = c.make.substr(0, c.make.find(' '));
      if (!Have(tool)) continue;
      ASSERT_TRUE(Shell("PPM=" + ppm + " OUT=" + file + " sh -c '" + c.make + "'"));
    }
    const std::vector<uint8_t> whole = ReadBytes(file);
    const int full = LoadBytes(whole);
    ASSERT_GT(full, 0);
    ASSERT_EQ(imaging::LoadStatusOf(full), imaging::kOk);
    const imaging::Raster& wholePicture = *imaging::RasterOf(full);
    const int height = wholePicture.height();
    int partials = 0;
    for (int percent : {35, 60, 85}) {
      SCOPED_TRACE(percent);
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * size_t(percent) / 100));
      const int h = LoadBytes(cut);
      if (h < 0) {
        EXPECT_TRUE(h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
        continue;
      }
      EXPECT_EQ(imaging::LoadStatusOf(h), imaging::kPartial);
      const Kept k = KeptRows(*imaging::RasterOf(h), wholePicture, 1);
      EXPECT_GE(k.rows, 1);
      EXPECT_LT(k.rows, height);
      EXPECT_TRUE(k.restEmpty);
      // Rows in proportion to the data: at least a third of what the cut's share of the file would hold.
      if (c.proportional) EXPECT_GE(k.rows * 300, height * percent) << k.rows << " rows kept";
      ++partials;
      imaging::CloseImage(h);
    }
    imaging::CloseImage(full);
    if (c.partialExpected) EXPECT_GT(partials, 0);
    else EXPECT_EQ(partials, 0);
  }
}
