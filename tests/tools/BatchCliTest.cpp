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

}  // namespace
