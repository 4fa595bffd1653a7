// The file conversion: the Change Format dialog's default choice, Save As types by extension, the
// save rules' automatic conversion and the messages of each failing step.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/ConvertJob.h"
#include "image/DibFixtures.h"
#include "image/ProcessCommand.h"
#include "imaging/Imaging.h"
#include "res/StringTable.h"

namespace {

class ConvertJobTest : public testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    char dir[] = "/tmp/tessaran-convert-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Writes a test image as an uncompressed BMP and returns its path.
  std::string WriteImage(const std::string& name, int width, int height, int bits) {
    VorDIBXIO image;
    BITMAPINFOHEADER* p = MakeDib(width, height, bits);
    BYTE* px = DIBBits(p);
    for (size_t i = 0; i < DIBRowBytes(p) * size_t(height); ++i) px[i] = BYTE(i * 7 + i / 13);
    image.Attach(p, TRUE);
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(image.WriteFile(path));
    return path;
  }

  std::string dir_;
};

TEST_F(ConvertJobTest, DefaultConversionIsTheDeepestAllowedDepthWithItsOperation) {
  struct Case {
    uint32_t mask;
    int bits;
    int op;
  } cases[] = {
      {0x0010, 24, kOp16Diffusion},        // Icon from true colour
      {0x0010, 8, kOp16Diffusion},
      {0x0010, 1, kOp16ColorPromotion},    // fewer than 4 bits: only the promotion is offered
      {0x0110, 24, kOp256MedianCut},       // GIF
      {0x0110, 1, kOp256ColorPromotion},
      {0x0110, 16, kOp256MedianCut},
      {0x0001, 24, kOpMonoDiffusion},      // the fax and bitmap formats
      {0x0001, 4, kOpMonoDiffusion},
      {0x1000, 8, kOpTrueColorPromotion},  // JPEG
      {0x1111, 16, kOpTrueColorPromotion},
      {0x1101, 4, kOpTrueColorPromotion},  // Sun Raster
      {0x0111, 24, kOp256MedianCut},       // Word Perfect
      {0, 24, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask << std::dec << " " << c.bits);
    EXPECT_EQ(CConvertJob::DefaultConversion(c.mask, c.bits), c.op);
  }
}

TEST_F(ConvertJobTest, TypesAreTheFirstSaveAsRowWithThePattern) {
  struct Case {
    const char* type;
    int format;
    uint32_t mask;
  } cases[] = {
      {"bmp", 12, 0x0110}, {".RLE", 12, 0x0110}, {"*.tif", 0, 0x1111}, {"gif", 4, 0x0110},  {"ico", 25, 0x0010},
      {"xbm", 20, 0x0001}, {"png", 43, 0x1111},  {"webp", 44, 0x1000}, {"exe", -1, 0},      {"", -1, 0},
      {"*.", -1, 0},       {"JPEG", 13, 0x1000}, {".jpe", 13, 0x1000}, {"tiff", 0, 0x1111}, {"*.pic", 15, 0x1111},
      {"pbm", 48, 0x0001}, {"pgm", 49, 0x0100},  {"PPM", 50, 0x1000},  {"pnm", 50, 0x1000},  {"pam", 51, 0x1000},
      {"avif", 46, 0x1000}, {".JXL", 47, 0x1000},  {"heic", -1, 0},     {"heif", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CConvertJob::FormatOfType(c.type), c.format);
    EXPECT_EQ(CConvertJob::DepthMaskOf(c.format), c.mask);
  }
  EXPECT_EQ(CConvertJob::DepthMaskOf(14), 0u);  // PostScript is read only
  // With the depth: the first row of the extension that stores it, else the first of the extension.
  EXPECT_EQ(CConvertJob::FormatOfType("bmp", 24), 1);
  EXPECT_EQ(CConvertJob::FormatOfType("bmp", 8), 12);
  EXPECT_EQ(CConvertJob::FormatOfType("tif", 1), 0);
  EXPECT_EQ(CConvertJob::FormatOfType("tif", 24), 0);  // the compressed colour rows come later
  EXPECT_EQ(CConvertJob::DepthMaskOf(imaging::kFormatTiffDeflate), 0x1111u);
  EXPECT_EQ(CConvertJob::DepthMaskOf(imaging::kFormatTiffLzwColor), 0x1111u);
  EXPECT_EQ(CConvertJob::FormatOfType("pnm", 1), 50);  // a .pnm is saved as a PPM
  EXPECT_EQ(CConvertJob::FormatOfType("gif", 24), 4);
  EXPECT_EQ(CConvertJob::FormatOfType("exe", 24), -1);
}

TEST_F(ConvertJobTest, SaveRulesConvertTheDepthThenResizeAnIcon) {
  struct Case {
    int width, height, bits, format;
    std::vector<int> conversions;
    int wantBits, wantWidth, wantHeight;
  } cases[] = {
      {16, 16, 24, 25, {kOp16Diffusion, kOpResize}, 4, 32, 32},
      {32, 32, 24, 25, {kOp16Diffusion}, 4, 32, 32},
      {16, 16, 4, 25, {kOpResize}, 4, 32, 32},
      {64, 32, 1, 25, {kOp16ColorPromotion, kOpResize}, 4, 32, 32},
      {20, 10, 24, 4, {kOp256MedianCut}, 8, 20, 10},
      {20, 10, 4, 35, {kOp256ColorPromotion}, 8, 20, 10},
      {20, 10, 4, 4, {}, 4, 20, 10},
      {20, 10, 8, 13, {kOpTrueColorPromotion}, 24, 20, 10},
      {20, 10, 24, 20, {kOpMonoDiffusion}, 1, 20, 10},
      {20, 10, 8, 1, {}, 8, 20, 10},
      {20, 10, 16, 1, {kOpTrueColorPromotion}, 24, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits << " as " << c.format);
    CConvertJob job;
    job.m_image.Attach(MakeDib(c.width, c.height, c.bits), TRUE);
    job.m_strOutput = dir_ + "/out";
    job.m_nFormat = c.format;
    ASSERT_TRUE(job.FitFormat()) << job.m_strError;
    ASSERT_TRUE(job.Save()) << job.m_strError;
    EXPECT_EQ(job.m_conversions, c.conversions);
    VorDIBXIO back;
    ASSERT_TRUE(back.ReadFile(job.m_strOutput));
    EXPECT_EQ(back.m_nFormat, c.format);
    EXPECT_EQ(back.BitCount(), c.wantBits);
    EXPECT_EQ(back.Width(), c.wantWidth);
    EXPECT_EQ(back.Height(), c.wantHeight);
  }
}

TEST_F(ConvertJobTest, OperationsRunInOrderBeforeTheSaveRules) {
  CConvertJob job;
  job.m_strInput = WriteImage("in.bmp", 30, 20, 24);
  job.m_strOutput = dir_ + "/out.gif";
  job.m_nFormat = 4;
  job.m_operations = {kOpResize, kOpRotate90, kOpMonoPattern};
  job.m_nWidth = 12;
  job.m_nHeight = 8;
  ASSERT_TRUE(job.Run()) << job.m_strError;
  // Mono is promoted for GIF, which keeps 4 and 8 bits.
  EXPECT_EQ(job.m_conversions, std::vector<int>{kOp256ColorPromotion});
  VorDIBXIO back;
  ASSERT_TRUE(back.ReadFile(job.m_strOutput));
  EXPECT_EQ(back.Width(), 8);
  EXPECT_EQ(back.Height(), 12);
  EXPECT_EQ(back.m_nFormat, 4);
}

TEST_F(ConvertJobTest, EachFailingStepSaysWhatFailedAndKeepsTheTarget) {
  const std::string in24 = WriteImage("in.bmp", 10, 10, 24);
  const std::string existing = WriteImage("existing.bmp", 3, 3, 8);
  struct Case {
    std::string input, output;
    int format;
    std::vector<int> ops;
    std::string error;
  } cases[] = {
      {dir_ + "/missing.bmp", existing, 1, {}, "Failed to load image '" + dir_ + "/missing.bmp'."},
      {in24,
       existing,
       1,
       {kOpIdentityPalette},
       "Failed to process image '" + in24 + "'.\nOperation will not work on this color depth."},
      {in24, existing, 14, {}, "Failed to save image '" + existing + "'.\nFormat not allowed."},
      {in24,
       dir_ + "/no/such/dir/out.bmp",
       1,
       {},
       "Failed to save image '" + dir_ + "/no/such/dir/out.bmp'.\nThe folder of '" + dir_ +
           "/no/such/dir/out.bmp' was not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    struct stat before {};
    ::stat(existing.c_str(), &before);
    CConvertJob job;
    job.m_strInput = c.input;
    job.m_strOutput = c.output;
    job.m_nFormat = c.format;
    job.m_operations = c.ops;
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(job.m_strError, c.error);
    VorDIBXIO kept;
    ASSERT_TRUE(kept.ReadFile(existing));
    EXPECT_EQ(kept.Width(), 3);
  }
}

// A plain change between raw formats goes from file to file without the image in memory, and writes
// what saving the loaded image writes; a depth the target cannot take still goes through the rules.
TEST_F(ConvertJobTest, PlainRawConversionsStreamTheSameBytes) {
  const auto bytes = [](const std::string& path) {
    std::vector<uint8_t> b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
      std::fclose(f);
    }
    return b;
  };
  const std::string in = WriteImage("in.bmp", 301, 77, 24);
  for (int format : {2, 3, 36, 37}) {
    SCOPED_TRACE(format);
    CConvertJob job;
    job.m_strInput = in;
    job.m_strOutput = dir_ + "/streamed";
    job.m_nFormat = format;
    ASSERT_TRUE(job.Run()) << job.m_strError;
    EXPECT_EQ(job.m_image.m_lpbi, nullptr);  // never loaded
    VorDIBXIO image;
    ASSERT_TRUE(image.ReadFile(in));
    image.m_nFormat = format;
    ASSERT_TRUE(image.WriteFile(dir_ + "/saved"));
    EXPECT_TRUE(bytes(dir_ + "/streamed") == bytes(dir_ + "/saved"));
  }
  CConvertJob job;
  job.m_strInput = WriteImage("in4.bmp", 30, 20, 4);
  job.m_strOutput = dir_ + "/out.tga";
  job.m_nFormat = 3;
  ASSERT_TRUE(job.Run()) << job.m_strError;
  EXPECT_EQ(job.m_conversions, std::vector<int>{kOpTrueColorPromotion});  // the deepest depth Targa takes
}

TEST_F(ConvertJobTest, DecodeSizeLoadsTheImageToFit) {
  CConvertJob job;
  job.m_strInput = WriteImage("in.bmp", 400, 200, 24);
  job.m_strOutput = dir_ + "/small.bmp";
  job.m_nFormat = 1;
  job.m_nDecodeWidth = 100;
  job.m_nDecodeHeight = 100;
  ASSERT_TRUE(job.Run()) << job.m_strError;
  VorDIBXIO back;
  ASSERT_TRUE(back.ReadFile(job.m_strOutput));
  EXPECT_LE(back.Width(), 100);
  EXPECT_LE(back.Height(), 100);
  EXPECT_GT(back.Width(), 0);
}

}  // namespace
