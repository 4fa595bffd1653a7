// tessaran-cli's album jobs end to end: every slide's thumbnail stored in the album with a failing slide
// reported and skipped, and the common palette written as a palette file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

#include "album/AlbumItem.h"
#include "image/VorPalette.h"
#include "CliRunner.h"

namespace {

class BatchCliTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tessaran-batchcli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  int Cli(const std::string& args, std::string* output = nullptr) { return Shell(kCli + " " + args, output); }
  std::string dir_;
};

TEST_F(BatchCliTest, ThumbnailsAndPaletteOfAnAlbum) {
  const std::string alb = dir_ + "/t.alb", red = dir_ + "/red.bmp", blue = dir_ + "/blue.bmp",
                    gone = dir_ + "/gone.bmp";
  for (const auto& [path, colour] : {std::pair{red, "red"}, std::pair{blue, "blue"}, std::pair{gone, "rgb(17,99,201)"}})
    ASSERT_EQ(
        std::system(
            ("convert -size 120x60 xc:'" + std::string(colour) + "' -type TrueColor BMP3:'" + path + "'").c_str()),
        0);
  ASSERT_EQ(Cli("album new '" + alb + "'"), 0);
  ASSERT_EQ(Cli("album add '" + alb + "' '" + red + "' '" + gone + "' '" + blue + "'"), 0);
  ASSERT_EQ(std::remove(gone.c_str()), 0);

  std::string out;
  EXPECT_EQ(Cli("album thumbnails '" + alb + "'", &out), 1);
  EXPECT_EQ(out, "Failed to load image '" + gone + "'.\n");
  CAlbumList slides;
  std::string error;
  ASSERT_TRUE(ReadAlbumFile(alb, &slides, &error)) << error;
  ASSERT_EQ(slides.GetCount(), 3);
  EXPECT_EQ(slides.GetAt(0)->m_image.Width(), 78);
  EXPECT_EQ(slides.GetAt(0)->m_image.Height(), 39);
  EXPECT_FALSE(slides.GetAt(1)->m_bHasThumbnail);
  EXPECT_TRUE(slides.GetAt(2)->m_bHasThumbnail);

  const std::string pal = dir_ + "/o.pal";
  EXPECT_EQ(Cli("album palette '" + alb + "' '" + pal + "'", &out), 1);  // the missing slide again
  VorPalette palette;
  ASSERT_TRUE(palette.LoadFile(pal));
  ASSERT_EQ(palette.GetEntryCount(), 256);
  std::set<std::tuple<int, int, int>> colours;
  for (const PALETTEENTRY& e : palette.Entries()) colours.insert({e.peRed, e.peGreen, e.peBlue});
  EXPECT_TRUE(colours.count({255, 0, 0}));
  EXPECT_TRUE(colours.count({0, 0, 255}));
  EXPECT_FALSE(colours.count({17, 99, 201}));  // only read slides count

  EXPECT_EQ(Cli("album palette '" + alb + "'", &out), 2);
}

// album process: the wizard's functions over the slides' files, new images where asked, nothing
// replaced without --yes-to-all when nobody can be asked, the slides themselves unchanged.
TEST_F(BatchCliTest, ProcessRunsAFunctionOverTheSlides) {
  const std::string alb = dir_ + "/p.alb", wide = dir_ + "/wide.bmp", gone = dir_ + "/gone.bmp", out = dir_ + "/out";
  ASSERT_EQ(std::system(("convert -size 120x60 gradient:red-blue -type TrueColor BMP3:'" + wide + "'").c_str()), 0);
  ASSERT_EQ(std::system(("cp '" + wide + "' '" + gone + "'").c_str()), 0);
  ASSERT_EQ(Cli("album new '" + alb + "'"), 0);
  ASSERT_EQ(Cli("album add '" + alb + "' '" + wide + "' '" + gone + "'"), 0);
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  std::string before;
  ASSERT_EQ(Cli("album list '" + alb + "'", &before), 0);

  // A file-format job into a new folder: JPEG, promoted to 24 bits, read back by djpeg.
  std::string log;
  EXPECT_EQ(Cli("album process '" + alb + "' --function format --type jpg --output '" + out + "'", &log), 1);
  EXPECT_EQ(log, "Failed to load image '" + gone + "'.\n");
  EXPECT_EQ(Shell("djpeg -pnm '" + out + "/wide.jpg' | head -c 2", &log), 0);
  EXPECT_EQ(log, "P6");

  // Rotated into the same folder: the target is there from a first run and kept without --yes-to-all.
  struct Case {
    const char* args;
    const char* info;
  } cases[] = {
      {"--function rotate --degrees 90", ": 1 BMP Uncompressed 60x120 24"},
      {"--function resize --size 32x16", ": 1 BMP Uncompressed 32x16 24"},
      {"--function color --colors 4 --dither octree", ": 1 BMP Uncompressed 120x60 4"},
      {"--function flip --flip v", ": 1 BMP Uncompressed 120x60 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Cli("album process '" + alb + "' " + c.args + " --output '" + out + "' --yes-to-all", &log), 1);
    ASSERT_EQ(Cli("info '" + out + "/wide.bmp'", &log), 0) << log;
    EXPECT_EQ(log, out + "/wide.bmp" + c.info + "\n");
  }
  EXPECT_EQ(Cli("album process '" + alb + "' --function rotate --degrees 180 --output '" + out + "'", &log), 1);
  EXPECT_NE(log.find("'" + out + "/wide.bmp' is there already and is kept"), std::string::npos) << log;
  ASSERT_EQ(Cli("info '" + out + "/wide.bmp'", &log), 0);
  EXPECT_EQ(log, out + "/wide.bmp: 1 BMP Uncompressed 120x60 24\n");

  // Overwrite writes over the source; the album is as it was.
  EXPECT_EQ(Cli("album process '" + alb + "' --function rotate --degrees 270 --overwrite", &log), 1);
  ASSERT_EQ(Cli("info '" + wide + "'", &log), 0);
  EXPECT_EQ(log, wide + ": 1 BMP Uncompressed 60x120 24\n");
  std::string after;
  ASSERT_EQ(Cli("album list '" + alb + "'", &after), 0);
  EXPECT_EQ(after, before);

  // Usage errors.
  for (const char* args : {"", "--function sharpen", "--function rotate --degrees 45", "--function format",
                           "--function format --type gif --overwrite", "--function color",
                           "--function color --colors 8 --dither halftone", "--function resize --size 0x10"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Cli("album process '" + alb + "' " + args, &log), 2);
  }
}

}  // namespace

// A slide's file that ends early: its thumbnail and its processed image are made from the rows it held
// and written, the file is named on stderr and the run exits 1.
TEST_F(BatchCliTest, ACutSlideIsWrittenFromItsRowsAndSaidSo) {
  const std::string alb = dir_ + "/c.alb", whole = dir_ + "/whole.png", cut = dir_ + "/cut.png",
                    out = dir_ + "/out";
  ASSERT_EQ(std::system(("convert -size 160x120 plasma:fractal -seed 5 '" + whole + "'").c_str()), 0);
  FILE* in = std::fopen(whole.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string bytes(size_t(1) << 20, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  FILE* o = std::fopen(cut.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size() / 2, o);
  std::fclose(o);
  const std::string said = "The file '" + cut + "' ends early; the rest of the picture is empty.\n";

  ASSERT_EQ(Cli("album new '" + alb + "'"), 0);
  ASSERT_EQ(Cli("album add '" + alb + "' '" + whole + "' '" + cut + "'"), 0);
  std::string log;
  EXPECT_EQ(Cli("album thumbnails '" + alb + "'", &log), 1);
  EXPECT_EQ(log, said);
  CAlbumList slides;
  std::string error;
  ASSERT_TRUE(ReadAlbumFile(alb, &slides, &error)) << error;
  ASSERT_EQ(slides.GetCount(), 2);
  EXPECT_TRUE(slides.GetAt(0)->m_bHasThumbnail);
  EXPECT_TRUE(slides.GetAt(1)->m_bHasThumbnail);
  EXPECT_EQ(slides.GetAt(1)->m_image.Width(), 78);

  EXPECT_EQ(Cli("album process '" + alb + "' --function format --type bmp --output '" + out + "'", &log), 1);
  EXPECT_EQ(log, said);
  EXPECT_EQ(Cli("info '" + out + "/cut.bmp'", &log), 0) << log;
  EXPECT_NE(log.find("160x120"), std::string::npos) << log;

  EXPECT_EQ(Cli("thumbnail '" + cut + "' '" + dir_ + "/t.gif'", &log), 1);
  EXPECT_EQ(log, said);
  EXPECT_EQ(Cli("info '" + dir_ + "/t.gif'", &log), 0) << log;
  EXPECT_EQ(Cli("thumbnail '" + whole + "' '" + dir_ + "/w.gif'", &log), 0) << log;
}
