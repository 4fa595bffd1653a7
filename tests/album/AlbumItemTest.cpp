// Slides and thumbnails: sizes and depths of thumbnails made from files, failures that leave the slide
// as it was, thumbnails made aside on threads, and the drawing of the slide cell's frame and picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <thread>

#include <QImage>
#include <QPainter>

#include "AlbumFixtures.h"
#include "image/VorPalette.h"
#include "imaging/Imaging.h"
#include "imaging/Operations.h"
#include "platform/Gdi.h"
#include "res/StringTable.h"

namespace {

class AlbumItemTest : public ::testing::Test {
 protected:
  void SetUp() override { res::InitResources(); }
  ScratchDir dir_;
};

const std::vector<RGBQUAD> kBlackWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};

std::vector<RGBQUAD> TableOf(const VorDIB& image) {
  const auto* t = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(image.m_lpbi) + 40);
  return std::vector<RGBQUAD>(t, t + DIBNumColors(image.m_lpbi));
}

bool SameTable(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
}

// The standard palette's entries 0-254 and black: the table of every deep source's thumbnail.
std::vector<RGBQUAD> StandardTable() {
  VorPalette standard;
  standard.CreateStandardPalette();
  RGBQUAD* t = standard.GetEntries(FALSE);
  std::vector<RGBQUAD> out(t, t + 256);
  VorPalette::FreeEntries(t);
  return out;
}

std::vector<RGBQUAD> VgaTable() {
  const auto* t = reinterpret_cast<const RGBQUAD*>(imaging::VgaPalette());
  return std::vector<RGBQUAD>(t, t + 16);
}

// Seconds between a stored UTC time and now.
double SecondsFromNow(const SYSTEMTIME& t) {
  tm utc{};
  utc.tm_year = t.wYear - 1900, utc.tm_mon = t.wMonth - 1, utc.tm_mday = t.wDay;
  utc.tm_hour = t.wHour, utc.tm_min = t.wMinute, utc.tm_sec = t.wSecond;
  return std::difftime(std::time(nullptr), timegm(&utc));
}

TEST_F(AlbumItemTest, NewSlides) {
  const CAlbumItem slide("/home/me/pictures/beach.JPG");
  EXPECT_EQ(slide.m_strPath, "/home/me/pictures/beach.JPG");
  EXPECT_EQ(slide.m_strTitle, "beach.JPG");
  EXPECT_TRUE(slide.m_strComment.empty());
  EXPECT_TRUE(slide.m_image.IsEmpty());
  EXPECT_EQ(slide.m_nReserved, 1);
  EXPECT_FALSE(slide.m_bHasThumbnail);
  EXPECT_EQ(slide.m_bCurrent, 0);
  EXPECT_EQ(kThumbWidth, 78);
  EXPECT_EQ(kThumbHeight, 58);
  EXPECT_STREQ(slide.GetRuntimeClass()->m_lpszClassName, "CAlbumItem");
  EXPECT_EQ(slide.GetRuntimeClass()->m_wSchema, 0u);
}

TEST_F(AlbumItemTest, ThumbnailSizesAndDepths) {
  const auto ramp = [](int x, int y) { return RGB(BYTE(x * 3), BYTE(y * 2), BYTE(128)); };
  struct Case {
    const char* name;
    int width, height, bits;
    const char* file;  // written by us (.bmp) or by ImageMagick from our BMP (other extensions)
    BOOL fit;
    int wantW, wantH, wantBits;
  } cases[] = {
      {"wide", 200, 100, 24, "wide.bmp", TRUE, 78, 39, 8},
      {"tall", 100, 200, 24, "tall.bmp", TRUE, 29, 58, 8},
      {"small: enlarged", 40, 30, 24, "small.bmp", TRUE, 78, 58, 8},
      {"without fit: the box", 200, 100, 24, "box.bmp", FALSE, 78, 58, 8},
      {"JPEG, scaled in the decoder", 1600, 800, 24, "wide.jpg", TRUE, 78, 39, 8},
      {"monochrome", 200, 100, 1, "mono.bmp", TRUE, 78, 39, 4},
      {"16 colours", 200, 100, 4, "vga.bmp", TRUE, 78, 39, 4},
      {"256 colours", 200, 100, 8, "grey.bmp", TRUE, 78, 39, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / c.file;
    BITMAPINFOHEADER* source = nullptr;
    if (c.bits == 24) {
      source = TrueColourPicture(c.width, c.height, ramp);
    } else if (c.bits == 1) {
      source = PalettePicture(c.width, c.height, 1, kBlackWhite, [&](int x, int) { return x >= c.width / 2; });
    } else if (c.bits == 4) {
      source = PalettePicture(c.width, c.height, 4, VgaTable(), [](int x, int) { return (x / 20) % 16; });
    } else {
      std::vector<RGBQUAD> greys;
      for (int i = 0; i < 256; ++i) greys.push_back(RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
      source = PalettePicture(c.width, c.height, 8, greys, [](int x, int) { return x; });
    }
    if (std::string(c.file).ends_with(".bmp")) {
      ASSERT_TRUE(WritePicture(path, source, 1));
    } else {
      const std::string bmp = path + ".bmp";
      ASSERT_TRUE(WritePicture(bmp, source, 1));
      ASSERT_EQ(std::system(("convert '" + bmp + "' -quality 95 '" + path + "'").c_str()), 0);
    }

    CAlbumItem slide(path);
    ASSERT_TRUE(slide.CreateThumbnail(path, kThumbWidth, kThumbHeight, c.fit));
    EXPECT_TRUE(slide.m_bHasThumbnail);
    EXPECT_LT(SecondsFromNow(slide.m_timeMade), 5.0);
    EXPECT_GE(SecondsFromNow(slide.m_timeMade), -1.0);
    const VorDIBXIO& image = slide.m_image;
    EXPECT_EQ(image.Width(), c.wantW);
    EXPECT_EQ(image.Height(), c.wantH);
    EXPECT_EQ(image.BitCount(), c.wantBits);
    EXPECT_EQ(image.m_nFormat, 4);
    EXPECT_EQ(image.m_lpbi->biClrImportant, 0u);
    if (c.bits == 24) {
      EXPECT_TRUE(SameTable(TableOf(image), StandardTable()));
    }
    if (c.bits < 8) {
      EXPECT_TRUE(SameTable(TableOf(image), VgaTable()));
    }
    if (c.bits == 1) {
      // Black on the left, white on the right, in the VGA colours.
      COLORREF left = 1, right = 0;
      image.GetPixelColor(0, 10, &left);
      image.GetPixelColor(c.wantW - 1, 10, &right);
      EXPECT_EQ(left, RGB(0, 0, 0));
      EXPECT_EQ(right, RGB(255, 255, 255));
    }
    if (c.bits == 8) {
      // A grey ramp is reduced onto the standard palette's greys: darker to lighter.
      COLORREF left = 0, right = 0;
      image.GetPixelColor(0, 10, &left);
      image.GetPixelColor(c.wantW - 1, 10, &right);
      EXPECT_LT(GetRValue(left), 16);
      EXPECT_GT(GetRValue(right), 180);
    }
  }
}

TEST_F(AlbumItemTest, FailuresLeaveTheSlideAsItWas) {
  const std::string good = dir_ / "good.bmp";
  ASSERT_TRUE(WritePicture(good, TrueColourPicture(64, 48, [](int, int) { return RGB(255, 0, 0); }), 1));
  // The head of a real picture and nothing else: the size can be read, the pixels cannot.
  Bytes head = ReadBytes(good);
  head.resize(80);
  WriteBytes(dir_ / "cut.bmp", head);
  WriteBytes(dir_ / "text.bmp", Chars("this is not a picture at all, only some words in a file\n"));
  WriteBytes(dir_ / "empty.jpg", {});
  // Never read: a FIFO blocks the open, a device never ends.
  ASSERT_EQ(mkfifo((dir_ / "pipe.bmp").c_str(), 0600), 0);

  CAlbumItem slide(good);
  ASSERT_TRUE(slide.CreateThumbnail(good, kThumbWidth, kThumbHeight, TRUE));
  slide.m_timeMade = SYSTEMTIME{2001, 2, 3, 4, 5, 6, 7, 8};
  const BITMAPINFOHEADER* picture = slide.m_image.m_lpbi;
  const std::vector<COLORREF> pixels = Colours(slide.m_image);

  for (const std::string name : {"missing.bmp", "cut.bmp", "text.bmp", "empty.jpg", "pipe.bmp", "/dev/zero", ""}) {
    for (const BOOL fit : {TRUE, FALSE}) {
      SCOPED_TRACE(name + (fit ? " fitted" : " exact"));
      const std::string path = name.empty() ? std::string() : name[0] == '/' ? name : dir_ / name;
      EXPECT_FALSE(slide.CreateThumbnail(path, kThumbWidth, kThumbHeight, fit));
      EXPECT_TRUE(slide.m_bHasThumbnail);
      EXPECT_EQ(slide.m_image.m_lpbi, picture);
      EXPECT_EQ(Colours(slide.m_image), pixels);
      EXPECT_EQ(slide.m_timeMade.wYear, 2001);
      EXPECT_EQ(slide.m_timeMade.wMilliseconds, 8);

      CThumbnailPicture aside;
      EXPECT_FALSE(CThumbNail::BuildThumbnail(path, kThumbWidth, kThumbHeight, fit, &aside));
      EXPECT_EQ(aside.picture, nullptr);
    }
  }
  // A slide that never had a thumbnail keeps none.
  CAlbumItem fresh(dir_ / "text.bmp");
  EXPECT_FALSE(fresh.CreateThumbnail(fresh.m_strPath, kThumbWidth, kThumbHeight, TRUE));
  EXPECT_FALSE(fresh.m_bHasThumbnail);
  EXPECT_TRUE(fresh.m_image.IsEmpty());
}

TEST_F(AlbumItemTest, MakeThumbnailDecodesAtTheFilePosition) {
  const std::string bmp = dir_ / "a.bmp";
  ASSERT_TRUE(WritePicture(
      bmp, TrueColourPicture(200, 100, [](int x, int) { return x < 100 ? RGB(0, 0, 255) : RGB(255, 255, 0); }), 1));
  const std::string inside = dir_ / "inside.bin";
  WriteBytes(inside, Bytes(1000, 0x5A) + ReadBytes(bmp));
  CFile file(inside, CFile::modeRead | CFile::shareDenyWrite);
  file.Seek(1000, CFile::begin);
  CThumbNail thumb;
  // 200 x 100 into 39 x 20: the decoder's 39 x 19 is enlarged to the size asked for.
  ASSERT_TRUE(thumb.MakeThumbnail(&file, 39, 20));
  EXPECT_EQ(thumb.m_image.Width(), 39);
  EXPECT_EQ(thumb.m_image.Height(), 20);
  EXPECT_EQ(thumb.m_image.m_nFormat, 4);
  COLORREF left = 0, right = 0;
  thumb.m_image.GetPixelColor(2, 10, &left);
  thumb.m_image.GetPixelColor(36, 10, &right);
  EXPECT_EQ(left, RGB(0, 0, 255));
  EXPECT_EQ(right, RGB(255, 255, 0));
  // Flag and time are CreateThumbnail's business.
  EXPECT_FALSE(thumb.m_bHasThumbnail);
  EXPECT_EQ(thumb.m_timeMade.wYear, 0);
  // At the start of the file there is no picture: the old one stays.
  const BITMAPINFOHEADER* kept = thumb.m_image.m_lpbi;
  file.SeekToBegin();
  EXPECT_FALSE(thumb.MakeThumbnail(&file, 39, 20));
  EXPECT_EQ(thumb.m_image.m_lpbi, kept);
}

// A camera's portrait shot, stored on its side with orientation 6, gets an upright portrait thumbnail
// (the box is filled by height), and the stored landscape one with turning off.
TEST_F(AlbumItemTest, ThumbnailOfATurnedPhotographStandsUpright) {
  const std::string jpg = dir_ / "portrait.jpg";
  // Stored 120 x 60: blue on the left half, yellow on the right; turned clockwise, blue is on top.
  ASSERT_TRUE(WritePicture(
      jpg, TrueColourPicture(120, 60, [](int x, int) { return x < 60 ? RGB(0, 0, 255) : RGB(255, 255, 0); }), 13));
  const Bytes exif = Chars("Exif") + Zeros(2) + Chars("II") + U16(42) + U32(8) + U16(1) + U16(0x112) + U16(3) + U32(1) +
                     U16(6) + U16(0) + U32(0);
  const Bytes jpeg = ReadBytes(jpg);
  WriteBytes(jpg, Bytes(jpeg.begin(), jpeg.begin() + 2) + Bytes{0xFF, 0xE1} + Bytes{0, uint8_t(exif.size() + 2)} +
                      exif + Bytes(jpeg.begin() + 2, jpeg.end()));
  for (bool turn : {true, false}) {
    SCOPED_TRACE(turn);
    imaging::SetLoadCorrections({turn, true});
    CThumbnailPicture made;
    const bool ok = CThumbNail::BuildThumbnail(jpg, kThumbWidth, kThumbHeight, TRUE, &made);
    imaging::SetLoadCorrections({});
    ASSERT_TRUE(ok);
    CAlbumItem slide(jpg);
    slide.InstallThumbnail(&made);
    const VorDIB& t = slide.m_image;
    EXPECT_EQ(t.Height(), turn ? kThumbHeight : 39);
    EXPECT_EQ(t.Width(), turn ? 29 : kThumbWidth);
    COLORREF first = 0, last = 0;
    if (turn) {
      t.GetPixelColor(t.Width() / 2, 2, &first), t.GetPixelColor(t.Width() / 2, t.Height() - 3, &last);
    } else {
      t.GetPixelColor(2, t.Height() / 2, &first), t.GetPixelColor(t.Width() - 3, t.Height() / 2, &last);
    }
    EXPECT_EQ(first, RGB(0, 0, 255));
    EXPECT_EQ(last, RGB(255, 255, 0));
  }
}

TEST_F(AlbumItemTest, ThumbnailsMadeAsideOnThreads) {
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(dir_ / ("p" + std::to_string(i) + ".bmp"));
    ASSERT_TRUE(WritePicture(
        files.back(),
        TrueColourPicture(300 + 40 * i, 200, [i](int x, int y) { return RGB(BYTE(x + i * 30), BYTE(y), BYTE(x ^ y)); }),
        1));
  }
  // What the slide would make itself, one after the other.
  std::vector<std::vector<COLORREF>> want;
  for (const std::string& f : files) {
    CAlbumItem slide(f);
    ASSERT_TRUE(slide.CreateThumbnail(f, kThumbWidth, kThumbHeight, TRUE));
    want.push_back(Colours(slide.m_image));
  }
  // The same pictures built on four threads at once, eight rounds each.
  constexpr int kRounds = 8;
  std::vector<std::vector<CThumbnailPicture>> made(files.size(), std::vector<CThumbnailPicture>(kRounds));
  std::vector<std::thread> workers;
  for (size_t t = 0; t < files.size(); ++t)
    workers.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r)
        CThumbNail::BuildThumbnail(files[(t + size_t(r)) % files.size()], kThumbWidth, kThumbHeight, TRUE,
                                   &made[t][size_t(r)]);
    });
  for (std::thread& w : workers) w.join();
  for (size_t t = 0; t < files.size(); ++t)
    for (int r = 0; r < kRounds; ++r) {
      SCOPED_TRACE(testing::Message() << "thread " << t << " round " << r);
      CThumbnailPicture& p = made[t][size_t(r)];
      ASSERT_NE(p.picture, nullptr);
      EXPECT_LT(SecondsFromNow(p.timeMade), 5.0);
      CAlbumItem slide(files[(t + size_t(r)) % files.size()]);
      const SYSTEMTIME time = p.timeMade;
      slide.InstallThumbnail(&p);
      EXPECT_EQ(p.picture, nullptr);  // the slide owns it now
      EXPECT_TRUE(slide.m_bHasThumbnail);
      EXPECT_EQ(std::memcmp(&slide.m_timeMade, &time, sizeof time), 0);
      EXPECT_EQ(slide.m_image.m_nFormat, 4);
      EXPECT_EQ(Colours(slide.m_image), want[(t + size_t(r)) % files.size()]);
    }
}

// --- Drawing -----------------------------------------------------------------------------------------

constexpr QRgb kBackground = 0xFF0A141E;
constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kGrey = 0xFF808080;

// The slide's cell drawn at (10, 5), 96 x 96 (the list item shrunk by the gap), on a plain background.
QImage DrawCell(CThumbNail& thumb) {
  QImage canvas(120, 110, QImage::Format_RGB32);
  canvas.fill(kBackground);
  QPainter painter(&canvas);
  CDC dc(&painter);
  VorPalette palette;
  palette.CreateStandardPalette();
  thumb.DrawThumbnail(&dc, RECT{10, 5, 106, 101}, &palette);
  EXPECT_EQ(dc.SelectedPalette(), nullptr);  // the previous palette is selected back
  painter.end();
  return canvas;
}

TEST_F(AlbumItemTest, DrawsTheFrameAndAnEmptyWell) {
  CThumbNail thumb;
  const QImage img = DrawCell(thumb);
  struct Probe {
    const char* what;
    int x, y;
    QRgb want;
  } probes[] = {
      {"border left", 10, 50, kBlack},
      {"border top", 60, 5, kBlack},
      {"border right", 105, 50, kBlack},
      {"border bottom", 60, 100, kBlack},
      {"bevel left 1", 11, 50, kWhite},
      {"bevel left 2", 12, 50, kWhite},
      {"bevel top 1", 60, 6, kWhite},
      {"bevel top 2", 60, 7, kWhite},
      {"bevel right 1", 104, 50, kGrey},
      {"bevel right 2", 103, 50, kGrey},
      {"bevel bottom 1", 60, 99, kGrey},
      {"bevel bottom 2", 60, 98, kGrey},
      {"inside the bevel", 13, 50, kBackground},
      {"inside the bevel, top", 60, 8, kBackground},
      // The well is {18, 21, 98, 81}: sunken, one line.
      {"well left", 18, 50, kGrey},
      {"well top", 60, 21, kGrey},
      {"well right", 97, 50, kWhite},
      {"well bottom", 60, 80, kWhite},
      {"left of the well", 17, 50, kBackground},
      {"above the well", 60, 20, kBackground},
      {"empty well", 58, 50, kBackground},
      {"empty well corner", 19, 22, kBackground},
      {"title strip", 58, 90, kBackground},
      {"outside the cell", 9, 50, kBackground},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(img.pixel(p.x, p.y), p.want) << std::hex << img.pixel(p.x, p.y);
  }
}

TEST_F(AlbumItemTest, DrawsThePictureCentredInTheWell) {
  // The picture's top row is blue, the rest red; where each lands shows position and row order.
  const std::vector<RGBQUAD> colours = {{0, 0, 255, 0}, {255, 0, 0, 0}};
  struct Case {
    int w, h;
    int x, y;  // where its top-left pixel lands: the well is {18, 21, 98, 81}
  } cases[] = {
      {78, 39, 19, 31},  // 1 right of the well's left edge, 10 below its top
      {78, 58, 19, 22},  // fills the inside of the well's bevel
      {29, 58, 43, 22},
      {10, 10, 53, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    CThumbNail thumb;
    thumb.m_image.Attach(PalettePicture(c.w, c.h, 8, colours, [](int, int y) { return y == 0 ? 1 : 0; }), TRUE);
    const QImage img = DrawCell(thumb);
    EXPECT_EQ(img.pixel(c.x, c.y), 0xFF0000FFu);                      // top-left: blue
    EXPECT_EQ(img.pixel(c.x + c.w - 1, c.y), 0xFF0000FFu);            // top-right
    EXPECT_EQ(img.pixel(c.x, c.y + 1), 0xFFFF0000u);                  // the row below: red
    EXPECT_EQ(img.pixel(c.x + c.w - 1, c.y + c.h - 1), 0xFFFF0000u);  // bottom-right
    EXPECT_NE(img.pixel(c.x - 1, c.y + 1), 0xFFFF0000u);              // nothing left of it
    EXPECT_NE(img.pixel(c.x + c.w, c.y + 1), 0xFFFF0000u);            // nor right of it
    EXPECT_NE(img.pixel(c.x, c.y - 1), 0xFF0000FFu);                  // nor above
    EXPECT_NE(img.pixel(c.x, c.y + c.h), 0xFFFF0000u);                // nor below
    EXPECT_EQ(img.pixel(18, 50), kGrey);                              // the well's bevel stays
    EXPECT_EQ(img.pixel(97, 50), kWhite);
  }
}

}  // namespace
