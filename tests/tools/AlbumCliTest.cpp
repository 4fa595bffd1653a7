// tessaran-cli's album and thumbnail commands end to end: the files they write, their listings, and the
// program's messages and exit codes on failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "album/AlbumItem.h"
#include "image/VorDIBXIO.h"
#include "platform/Memory.h"
#include "res/StringTable.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AlbumCliTest : public testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    char dir[] = "/tmp/tessaran-album-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Runs tessaran-cli in the scratch folder.
  int Cli(const std::string& args, std::string* output) const {
    return Shell("cd " + Quote(dir_) + " && " + kCli + " " + args, output);
  }

  // A 24-bit picture of two colour halves, written by our BMP writer.
  std::string WritePicture(const std::string& name, int width, int height) {
    const DWORD stride = DIBRowBytes(LONG(width), 24);
    auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(stride) * size_t(height))));
    *p = BITMAPINFOHEADER{40, width, height, 1, 24, BI_RGB, stride * DWORD(height), 0, 0, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        BYTE* q = DIBBits(p) + size_t(y) * stride + size_t(x) * 3;
        q[0] = x < width / 2 ? 255 : 0, q[1] = BYTE(y), q[2] = x < width / 2 ? 0 : 255;
      }
    VorDIBXIO image;
    image.Attach(p, TRUE);
    const std::string path = Path(name);
    EXPECT_TRUE(image.WriteFile(path));
    return path;
  }

  std::string dir_;
};

TEST_F(AlbumCliTest, NewAddList) {
  std::string log;
  ASSERT_EQ(Cli("album new a.alb", &log), 0) << log;
  EXPECT_EQ(log, "");
  const std::string empty = "ALBM" + std::string("\x64\0\0\0\x64\0\0\0\0\0", 10);
  EXPECT_EQ(ReadAll(Path("a.alb")), empty);
  // An existing file is never replaced by an empty album.
  ASSERT_EQ(Cli("album new a.alb", &log), 1);
  EXPECT_EQ(log, "a.alb: This directory already contains a file called 'a.alb'\n");

  WritePicture("one.bmp", 40, 30);
  std::filesystem::create_directory(Path("sub"));
  WritePicture("sub/two three.bmp", 30, 40);
  ASSERT_EQ(Cli("album add a.alb one.bmp './sub/../sub/two three.bmp'", &log), 0) << log;
  ASSERT_EQ(Cli("album list a.alb", &log), 0) << log;
  EXPECT_EQ(log, Path("one.bmp") + "\tone.bmp\t\t-\t-\n" + Path("sub/two three.bmp") + "\ttwo three.bmp\t\t-\t-\n");

  // A file that is not there adds nothing.
  const std::string before = ReadAll(Path("a.alb"));
  ASSERT_EQ(Cli("album add a.alb one.bmp missing.bmp", &log), 1);
  EXPECT_EQ(log, "Failed to load image 'missing.bmp'.\nFile not found.\n");
  EXPECT_EQ(ReadAll(Path("a.alb")), before);
  ASSERT_EQ(Cli("album add a.alb sub", &log), 1);
  EXPECT_EQ(log, "Failed to load image 'sub'.\n'sub' is not a file.\n");
  EXPECT_EQ(ReadAll(Path("a.alb")), before);
  ASSERT_EQ(Cli("album add a.alb /dev/zero", &log), 1);
  EXPECT_EQ(log, "Failed to load image '/dev/zero'.\n'/dev/zero' is not a file.\n");
  EXPECT_EQ(ReadAll(Path("a.alb")), before);
}

TEST_F(AlbumCliTest, ListShowsThumbnailsCommentsAndTimes) {
  const std::string picture = WritePicture("wide.bmp", 200, 100);
  CAlbumList slides;
  auto* made = new CAlbumItem(picture);
  ASSERT_TRUE(made->CreateThumbnail(picture, kThumbWidth, kThumbHeight, TRUE));
  made->m_timeMade = SYSTEMTIME{2026, 12, 5, 18, 22, 37, 52, 123};
  made->m_strComment = "line 1\r\nline 2\ttab \\ backslash";
  slides.AddTail(made);
  auto* flagged = new CAlbumItem("/gone.bmp");  // a thumbnail whose picture could not be read
  flagged->m_bHasThumbnail = TRUE;
  slides.AddTail(flagged);
  std::string error;
  ASSERT_TRUE(WriteAlbumFile(Path("t.alb"), slides, &error)) << error;

  std::string log;
  ASSERT_EQ(Cli("album list t.alb", &log), 0) << log;
  EXPECT_EQ(log, picture + "\twide.bmp\tline 1\\r\\nline 2\\ttab \\\\ backslash\t78x39\t2026-12-18T22:37:52.123Z\n" +
                     "/gone.bmp\tgone.bmp\t\t-\t-\n");
}

TEST_F(AlbumCliTest, BadAlbumsGiveTheProgramsMessages) {
  WritePicture("pic.bmp", 8, 8);
  std::ofstream(Path("cut.alb"), std::ios::binary) << "ALBM" << std::string("\x64\0\0\0\x64\0\0\0\x01\0\xFF\xFF", 12);
  struct Case {
    std::string args;
    std::string output;
  } cases[] = {
      {"album list missing.alb", "missing.alb: Failed to open document.\n'missing.alb' was not found.\n"},
      {"album list pic.bmp",
       "pic.bmp: Failed to open document.\n'pic.bmp' is damaged or not in a known file format.\n"},
      {"album list cut.alb", "cut.alb: Unexpected file format.\n"},
      {"album add missing.alb pic.bmp", "missing.alb: Failed to open document.\n'missing.alb' was not found.\n"},
      {"album add cut.alb pic.bmp", "cut.alb: Unexpected file format.\n"},
      {"album new no/such/folder.alb",
       "no/such/folder.alb: Failed to save document.\nThe folder of 'no/such/folder.alb' was not found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string log;
    EXPECT_EQ(Cli(c.args, &log), 1) << log;
    EXPECT_EQ(log, c.output);
  }
  EXPECT_EQ(ReadAll(Path("cut.alb")).size(), 16u);  // a refused album is not rewritten
}

TEST_F(AlbumCliTest, Thumbnail) {
  ASSERT_EQ(Shell("command -v identify"), 0) << "ImageMagick's identify is needed";
  WritePicture("wide.bmp", 200, 100);
  std::string log;
  ASSERT_EQ(Cli("thumbnail wide.bmp t.gif", &log), 0) << log;
  ASSERT_EQ(Shell("identify -format '%m %w %h' " + Quote(Path("t.gif")), &log), 0) << log;
  EXPECT_EQ(log, "GIF 78 39");
  ASSERT_EQ(Cli("thumbnail missing.bmp t.gif", &log), 1);
  EXPECT_EQ(log, "Failed to create thumbnail for 'missing.bmp'.\n");
}

TEST_F(AlbumCliTest, UsageErrorsExitTwo) {
  std::string log;
  ASSERT_EQ(Cli("--help", &log), 0);
  EXPECT_NE(log.find("album add FILE.alb IMAGE..."), std::string::npos) << log;
  for (const char* args : {"album", "album frob x.alb", "album new", "album new a.alb b.alb", "album add a.alb",
                           "album list", "album list a.alb b.alb", "thumbnail a.bmp"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Cli(args, &log), 2) << log;
    EXPECT_EQ(log.find("Usage: tessaran-cli"), std::string::npos) << log;
    EXPECT_NE(log.find("Try 'tessaran-cli --help'."), std::string::npos) << log;
  }
}

}  // namespace
